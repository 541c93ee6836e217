// Throughput of the ciphers and digests behind encrypted documents: every string and stream byte of such a
// document passes through RC4 or AES-CBC, and key derivation runs MD5 and SHA-256.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/document/PdfAes.h"
#include "engine/document/PdfMd5.h"
#include "engine/document/PdfRc4.h"
#include "engine/document/PdfSha256.h"

namespace {

// Fills the buffer with i * 131 + 7 cut to eight bits, so the input is the same every run and not
// one repeated value: i = 2 gives 269, kept as 13.
std::vector<uint8_t> Data(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 131 + 7);
  return v;
}

void BM_Rc4(benchmark::State& state) {
  std::vector<uint8_t> data = Data(1 << 16);
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  PdfRc4State rc4;
  Rc4Init(key, 16, &rc4);
  for (auto _ : state) {
    // One state encrypts the buffer in place on every pass, so the key stream keeps advancing and
    // each pass works on the previous pass's output.
    Rc4CryptBlock(&rc4, data.data(), static_cast<int32_t>(data.size()));
    benchmark::DoNotOptimize(data.data());
  }
  // Throughput counts the 65536 bytes of each pass.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Rc4);

void BM_AesCbcDecrypt(benchmark::State& state) {
  std::vector<uint8_t> data = Data(1 << 16);
  const uint8_t key[32] = {};
  PdfAesState aes;
  // Any argument but 128 selects the 256-bit key schedule; only 128 and 256 are registered.
  if (state.range(0) == 128) Aes128InitDecrypt(&aes, key);
  else Aes256InitDecrypt(&aes, key);
  for (auto _ : state) {
    // Steps through the buffer one 16-byte block at a time; 65536 is a whole number of blocks, so
    // no tail is left over.
    for (size_t i = 0; i < data.size(); i += 16) AesDecryptBlock(&aes, data.data() + i, false);
    benchmark::DoNotOptimize(aes.plain);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_AesCbcDecrypt)->Arg(128)->Arg(256);

// kDigestSize must hold what kDigest writes: 16 bytes for Md5Digest and 32 for Sha256Digest, as
// the registrations below pair them.
template <size_t kDigestSize, void (*kDigest)(const uint8_t*, int32_t, uint8_t*)>
void BM_Digest(benchmark::State& state) {
  std::vector<uint8_t> data = Data(1 << 16);
  uint8_t digest[kDigestSize];
  for (auto _ : state) {
    kDigest(data.data(), static_cast<int32_t>(data.size()), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Digest<16, Md5Digest>)->Name("BM_Md5");
BENCHMARK(BM_Digest<32, Sha256Digest>)->Name("BM_Sha256");

}  // namespace
