/*
 * Builds a Type 0 function from its stream and evaluates it. The constructor checks Size,
 * BitsPerSample, Encode and Decode, charges the sample count to the budget, precomputes each
 * hypercube corner's offset and unpacks the samples through ReadSamples into a shared table; ok is
 * set last, so an early return leaves the function invalid. Compute locates the input's grid cell
 * and interpolates its corner samples one dimension at a time in scratch, so each clone gets its
 * own scratch but shares the table.
 */
#include "engine/content/PdfSampledFunction.h"

#include <cstring>

#include "base/CheckedAlloc.h"
#include "engine/content/PdfByteReader.h"
#include "engine/content/PdfNumbers.h"
#include "engine/content/PdfObjectReading.h"
#include "engine/document/PdfStream.h"
#include "engine/document/ReportError.h"

namespace {

constexpr int kErrSyntax = 1;

void FreeSamples(const double* p) { CheckedFree(const_cast<double*>(p)); }

}  // namespace

void PdfSampledFunction::ReadSamples(PdfStream* stream, int32_t bits, int32_t count, double* out) {
  const double scale = 1.0 / (bits == 32 ? 4294967295.0 : double((uint64_t(1) << bits) - 1));
  const uint64_t mask = (uint64_t(1) << bits) - 1;
  PdfByteReader source(stream);
  uint64_t accumulator = 0;
  int32_t held = 0;  // bits in the accumulator
  int32_t i = 0;
  for (; i < count; ++i) {
    bool ended = false;
    while (held < bits) {
      const int byte = source.Next();
      if (byte < 0) {
        ended = true;
        break;
      }
      // With held below bits before each byte, the accumulator holds at most bits + 7 (39) bits.
      accumulator = (accumulator << 8) | uint64_t(byte);
      held += 8;
    }
    if (ended) break;
    // Takes the top bits of what is held: with bits 4 and byte 0xAB, the first sample is 0xA, and
    // 0xB stays for the next sample, read without a new byte.
    const uint64_t value = (accumulator >> (held - bits)) & mask;
    held -= bits;
    accumulator &= (uint64_t(1) << held) - 1;
    out[i] = double(value) * scale;
  }
  // Data that ends early reads as all bits set; the clip to Range holds such samples in bounds.
  for (; i < count; ++i) out[i] = 1.0;
}

PdfSampledFunction::PdfSampledFunction(const PdfValue* object, const PdfDictionary* dict,
                                       PdfFunctionBudget* budget) {
  if (!Init(dict)) return;
  if (!hasRange) {
    ReportError(kErrSyntax, -1, "sampled function without Range");
    return;
  }
  // Bounds m so that 1 << m corners and the per-input array in Compute stay in size.
  if (m > kPdfMaxSampledInputs) {
    ReportError(kErrSyntax, -1, "sampled function with too many inputs");
    return;
  }
  const int32_t corners = 1 << m;
  scratch = CheckedAllocArrayOf<double>(corners);
  if (!object->IsStream()) {
    ReportError(kErrSyntax, -1, "sampled function is not a stream");
    return;
  }
  PdfValue sizeValue;
  dict->Lookup("Size", &sizeValue, 0);
  if (!sizeValue.IsArray() || sizeValue.GetArray()->GetLength() != m) {
    ReportError(kErrSyntax, -1, "sampled function with a bad Size");
    return;
  }
  // The grid and the sample count are bounded as they are formed, so no product can overflow (also with
  // no outputs at all).
  int64_t points = 1;
  int64_t total = n;
  for (int32_t i = 0; i < m; ++i) {
    PdfValue item;
    sizeValue.GetArray()->Get(i, &item);
    if (!item.IsInt() || item.GetInt() <= 0) {
      ReportError(kErrSyntax, -1, "sampled function with a bad Size entry");
      return;
    }
    size[i] = item.GetInt();
    points *= size[i];
    total *= size[i];
    if (points > budget->cells || total > budget->cells) {
      ReportError(kErrSyntax, -1, "sampled function too large");
      return;
    }
  }
  cornerOffset = CheckedAllocArrayOf<int32_t>(corners);
  for (int32_t c = 0; c < corners; ++c) {
    int64_t offset = 0;
    int64_t stride = 1;
    for (int32_t j = 0; j < m; ++j) {
      // Bit j of c picks the next sample along dimension j, unless that dimension has one sample:
      // with Size [3 4], corner 3 is 1 + 3 = 4 points on, times n because the outputs of a point
      // are stored together.
      if (((c >> j) & 1) && size[j] > 1) offset += stride;
      stride *= size[j];
    }
    cornerOffset[c] = static_cast<int32_t>(offset * n);
  }
  PdfValue bitsValue;
  dict->Lookup("BitsPerSample", &bitsValue, 0);
  if (!bitsValue.IsInt() || bitsValue.GetInt() < 1 || bitsValue.GetInt() > 32) {
    ReportError(kErrSyntax, -1, "sampled function with a bad BitsPerSample");
    return;
  }
  const int32_t bits = bitsValue.GetInt();
  const int encodeRead = LookupPairs(dict, "Encode", m, encode);
  if (encodeRead < 0) {
    ReportError(kErrSyntax, -1, "sampled function with a bad Encode");
    return;
  }
  if (encodeRead == 0) {
    for (int32_t i = 0; i < m; ++i) {
      encode[i][0] = 0;
      // Without Encode the domain spans the whole grid, 0 to Size - 1.
      encode[i][1] = size[i] - 1;
    }
  }
  for (int32_t i = 0; i < m; ++i) {
    inputScale[i] = SafeDivide(encode[i][1] - encode[i][0], domain[i][1] - domain[i][0], 0.0);
  }
  const int decodeRead = LookupPairs(dict, "Decode", n, decode);
  if (decodeRead < 0) {
    ReportError(kErrSyntax, -1, "sampled function with a bad Decode");
    return;
  }
  if (decodeRead == 0) std::memcpy(decode, range, sizeof decode);
  nSamples = static_cast<int32_t>(total);
  // Charges this table to the budget, so later reads against the same budget have less left.
  budget->cells -= total;
  double* table = CheckedAllocArrayOf<double>(nSamples);
  // The shared pointer frees the table when the last clone goes; samples is the plain pointer
  // Compute reads.
  sampleTable_ = std::shared_ptr<const double>(table, FreeSamples);
  samples = table;
  PdfStream* stream = object->GetStream();
  stream->Reset();
  ReadSamples(stream, bits, nSamples, table);
  stream->Close();
  PrimeCache();
  ok = true;
}

PdfSampledFunction::~PdfSampledFunction() {
  CheckedFree(cornerOffset);
  CheckedFree(scratch);
}

PdfFunction* PdfSampledFunction::Clone() const {
  auto f = std::make_unique<PdfSampledFunction>();
  f->CopyBase(this);
  std::memcpy(f->size, size, sizeof size);
  std::memcpy(f->encode, encode, sizeof encode);
  std::memcpy(f->decode, decode, sizeof decode);
  std::memcpy(f->inputScale, inputScale, sizeof inputScale);
  const int32_t corners = 1 << m;
  f->cornerOffset = CheckedAllocArrayOf<int32_t>(corners);
  // cornerOffset is null when the source stopped before building it.
  if (cornerOffset) std::memcpy(f->cornerOffset, cornerOffset, sizeof(int32_t) * corners);
  f->scratch = CheckedAllocArrayOf<double>(corners);
  f->sampleTable_ = sampleTable_;
  f->samples = samples;
  f->nSamples = nSamples;
  f->CopyCache(this);
  f->ok = ok;
  return f.release();
}

void PdfSampledFunction::Compute(const double* in, double* out) {
  double f[kPdfMaxSampledInputs];
  int64_t base = 0;
  // Going from the last dimension down builds base with dimension 0 varying fastest, matching the
  // strides of cornerOffset.
  for (int32_t i = m - 1; i >= 0; --i) {
    const double x = ClampDouble((in[i] - domain[i][0]) * inputScale[i] + encode[i][0], 0.0, size[i] - 1);
    int32_t e = static_cast<int32_t>(x);
    // At the last sample the cell steps back one so corner e + 1 exists: with Size 5 and x 4, e is
    // 3 and the fraction 1.
    if (e == size[i] - 1 && size[i] > 1) e = size[i] - 2;
    f[i] = x - e;
    base = base * size[i] + e;
  }
  base *= n;
  const int32_t corners = 1 << m;
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t c = 0; c < corners; ++c) scratch[c] = samples[base + cornerOffset[c] + j];
    for (int32_t dim = 0, width = corners; dim < m; ++dim, width >>= 1) {
      const double t = f[dim];
      // Each pass blends neighbouring pairs, which differ in the current dimension, into half as
      // many: with m 2, four corners become two, then one.
      for (int32_t s = 0; s < width; s += 2) scratch[s >> 1] = scratch[s] * (1 - t) + scratch[s + 1] * t;
    }
    out[j] = decode[j][0] + (decode[j][1] - decode[j][0]) * scratch[0];
  }
  ClipToRange(out);
}
