// Helpers for the decoder tests: memory sources, reading a stage to its end in the different ways callers read.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfStream.h"

namespace decodertest {

using Bytes = std::vector<uint8_t>;

// A memory source over data (which must outlive it).
inline PdfStream* Source(const Bytes& data) {
  return new PdfMemoryStream(data.data(), 0, static_cast<int>(data.size()), nullptr);
}

enum class ReadMode { kChar, kBlock, kMixed };

// Reads a reset stage to its end: byte by byte, in big blocks, or in a random mix of blocks, single bytes and
// peeks (each peek checked against the read that follows).
inline Bytes ReadAll(PdfStream* s, ReadMode mode, uint32_t seed = 1) {
  Bytes out;
  std::mt19937 rng(seed);
  uint8_t chunk[70000];
  for (;;) {
    int n = 0;
    switch (mode) {
      case ReadMode::kChar: {
        int c = s->ReadChar();
        if (c < 0) return out;
        out.push_back(static_cast<uint8_t>(c));
        continue;
      }
      case ReadMode::kBlock:
        n = s->ReadBlock(chunk, sizeof chunk);
        break;
      case ReadMode::kMixed: {
        int pick = rng() % 4;
        if (pick == 0) {
          int p = s->PeekChar();
          int c = s->ReadChar();
          if (p != c) return Bytes{0xde, 0xad};  // a peek that disagrees fails any comparison
          if (c < 0) return out;
          out.push_back(static_cast<uint8_t>(c));
          continue;
        }
        int want = pick == 1 ? 1 + static_cast<int>(rng() % 16) : 1 + static_cast<int>(rng() % 70000);
        n = s->ReadBlock(chunk, want);
        if (n < want) {
          out.insert(out.end(), chunk, chunk + n);
          if (s->ReadChar() >= 0) return Bytes{0xbe, 0xef};  // a short block must mean the end
          return out;
        }
        break;
      }
    }
    if (n <= 0) return out;
    out.insert(out.end(), chunk, chunk + n);
  }
}

// Resets a stage, reads it all and deletes it with its chain.
inline Bytes Decode(PdfStream* stage, ReadMode mode = ReadMode::kBlock, uint32_t seed = 1) {
  stage->Reset();
  Bytes out = ReadAll(stage, mode, seed);
  stage->Close();
  delete stage;
  return out;
}

// A damaged copy of original: one to four edits, each setting random bytes, flipping a bit, inserting one of
// pieces (marker codes and the like), cutting a stretch, truncating, or copying a stretch elsewhere.
inline Bytes Mutate(const Bytes& original, std::mt19937& rng, const std::vector<Bytes>& pieces) {
  Bytes d = original;
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits && !d.empty(); ++e) {
    const size_t at = rng() % d.size();
    switch (rng() % 6) {
      case 0:
        for (int i = 0, n = 1 + static_cast<int>(rng() % 6); i < n; ++i) d[rng() % d.size()] = static_cast<uint8_t>(rng());
        break;
      case 1:
        d[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 2: {
        const Bytes& p = pieces[rng() % pieces.size()];
        d.insert(d.begin() + static_cast<std::ptrdiff_t>(at), p.begin(), p.end());
        break;
      }
      case 3:
        d.erase(d.begin() + static_cast<std::ptrdiff_t>(at),
                d.begin() + static_cast<std::ptrdiff_t>(std::min(d.size(), at + 1 + rng() % 64)));
        break;
      case 4:
        d.resize(at);
        break;
      default: {
        const size_t n = std::min(d.size() - at, size_t{1 + rng() % 200});
        const Bytes piece(d.begin() + static_cast<std::ptrdiff_t>(at), d.begin() + static_cast<std::ptrdiff_t>(at + n));
        d.insert(d.begin() + static_cast<std::ptrdiff_t>(rng() % d.size()), piece.begin(), piece.end());
        break;
      }
    }
  }
  return d;
}

// Bits written as text ("0010 1"), padded with 0 bits to whole bytes.
inline Bytes BitsOf(const std::string& text) {
  Bytes out;
  int n = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

// zlib's compression of data in one call.
inline Bytes Deflate(const Bytes& data, int level = 6) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  compress2(out.data(), &size, data.data(), data.size(), level);
  out.resize(size);
  return out;
}

// Data of a few shapes that compressors treat differently.
inline Bytes SampleData(int kind, size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes d(size);
  static const char* words[] = {"stream ", "endobj\n", "0 0 1 rg ", "BT /F1 12 Tf ", "(Hello) Tj ", "ET\n", "q ", "Q "};
  switch (kind) {
    case 0:  // incompressible
      for (auto& b : d) b = static_cast<uint8_t>(rng());
      break;
    case 1: {  // text-like: repeated words with noise
      size_t i = 0;
      while (i < size) {
        const char* w = words[rng() % 8];
        for (; *w && i < size; ++w) d[i++] = static_cast<uint8_t>(*w);
        if (i < size && rng() % 5 == 0) d[i++] = static_cast<uint8_t>('0' + rng() % 10);
      }
      break;
    }
    case 2:  // long runs
      for (size_t i = 0; i < size;) {
        uint8_t v = static_cast<uint8_t>(rng() % 4);
        size_t run = 1 + rng() % 600;
        for (; run && i < size; --run) d[i++] = v;
      }
      break;
    default:  // smooth image-like rows
      for (size_t i = 0; i < size; ++i) d[i] = static_cast<uint8_t>((i % 317) / 3 + (rng() % 3));
      break;
  }
  return d;
}

}  // namespace decodertest
