#include "engine/streams/PdfImageSampleReader.h"

#include <cstring>

#include "base/CheckedAlloc.h"
#include "engine/document/PdfStream.h"

namespace {

// Zeroed, so that no part of a row ever holds stale memory.
uint8_t* AllocRow(int64_t bytes) {
  if (bytes < 1 || bytes > INT32_MAX) throw AllocException();
  auto* p = static_cast<uint8_t*>(CheckedAlloc(static_cast<int32_t>(bytes)));
  std::memset(p, 0, static_cast<size_t>(bytes));
  return p;
}

}  // namespace

bool PdfImageSampleReader::IsSupportedDepth(int bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

PdfImageSampleReader::PdfImageSampleReader(PdfStream* stream, int width, int components, int bits)
    : stream_(stream), width_(width), components_(components), bits_(bits), samplesPerRow_(-1), inputRowBytes_(-1) {
  if (!IsSupportedDepth(bits) || width < 1 || components < 1) throw AllocException();
  const int64_t samples = int64_t{width} * components;
  // The packed row, and one byte per sample rounded up to whole bytes of 1-bit input.
  const int64_t inputBytes = (samples * bits + 7) >> 3;
  const int64_t outputBytes = bits == 1 ? inputBytes * 8 : samples;
  if (samples > INT32_MAX || inputBytes > INT32_MAX || outputBytes > INT32_MAX) throw AllocException();
  samplesPerRow_ = static_cast<int>(samples);
  inputRowBytes_ = static_cast<int>(inputBytes);
  inputRow_.reset(AllocRow(inputBytes));
  if (bits != 8) unpackedRow_.reset(AllocRow(outputBytes));
  outputRow_ = bits == 8 ? inputRow_.get() : unpackedRow_.get();
}

PdfImageSampleReader::~PdfImageSampleReader() = default;

void PdfImageSampleReader::Reset() { stream_->Reset(); }

uint8_t* PdfImageSampleReader::ReadLine() {
  if (stream_->ReadBlock(inputRow_.get(), inputRowBytes_) < inputRowBytes_) return nullptr;
  const uint8_t* in = inputRow_.get();
  uint8_t* out = outputRow_;
  switch (bits_) {
    case 1:
      for (int i = 0; i < inputRowBytes_; ++i, out += 8) {
        const unsigned b = in[i];
        for (int j = 0; j < 8; ++j) out[j] = static_cast<uint8_t>((b >> (7 - j)) & 1);
      }
      break;
    case 2: {
      const int n = samplesPerRow_;
      for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((in[i >> 2] >> (6 - 2 * (i & 3))) & 3);
      break;
    }
    case 4: {
      const int n = samplesPerRow_;
      for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((in[i >> 1] >> (4 - 4 * (i & 1))) & 15);
      break;
    }
    case 16:
      // Big-endian samples: the high byte stands for the sample wherever one byte per sample is used.
      for (int i = 0; i < samplesPerRow_; ++i) out[i] = in[2 * i];
      break;
    default:  // 8 bits: the input row is the output row
      break;
  }
  return outputRow_;
}
