// Helpers for the JPEG 2000 tests: the corpus files, their codestreams, the outside decoder's samples and ours
// unpacked per component.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <vector>

#include "engine/streams/PdfJpxDecoder.h"
#include "support/TestSupport.h"
#include "DecoderTestSupport.h"

namespace jpxtest {

using decodertest::Bytes;

inline std::string CorpusDir() { return testsupport::SharedDir() + "/corpus/decoders/jpeg2000"; }

// Every JP2/JPF file of the corpus folder, sorted.
inline std::vector<std::string> CorpusFiles() {
  std::vector<std::string> names;
  if (DIR* d = opendir(CorpusDir().c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 4 && (n.substr(n.size() - 4) == ".jp2" || n.substr(n.size() - 4) == ".jpf")) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline Bytes ReadFile(const std::string& path) {
  auto v = testsupport::ReadFileBytes(path);
  return Bytes(v.begin(), v.end());
}

inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The contents of the first contiguous-codestream box (looking into the JP2 header superbox), or the data
// itself when it is a bare codestream.
inline Bytes Codestream(const Bytes& d) {
  if (!d.empty() && d[0] == 0xFF) return d;
  size_t pos = 0;
  while (pos + 8 <= d.size()) {
    uint64_t len = Be32(&d[pos]);
    const uint32_t type = Be32(&d[pos + 4]);
    size_t start = pos + 8;
    if (len == 1) {
      len = (uint64_t{Be32(&d[pos + 8])} << 32) | Be32(&d[pos + 12]);
      start = pos + 16;
    } else if (len == 0) {
      len = d.size() - pos;
    }
    if (type == 0x6A703263) return Bytes(d.begin() + start, d.begin() + std::min<size_t>(pos + len, d.size()));
    pos += len;
  }
  return {};
}

// One decoded picture, each component as full-size plane of values on the reference grid.
struct Picture {
  int width = 0, height = 0;
  std::vector<int> precision;
  std::vector<std::vector<int>> planes;
};

// Our decoder over data: the delivered rows unpacked by each component's precision.
inline Picture DecodeOurs(const Bytes& data, Bytes* raw = nullptr) {
  Picture p;
  auto* d = new PdfJpxDecoder(decodertest::Source(data));
  d->Reset();
  p.width = d->GetWidth();
  p.height = d->GetHeight();
  const int n = d->GetComponentCount();
  Bytes bytes = decodertest::ReadAll(d, decodertest::ReadMode::kBlock);
  d->Close();
  delete d;
  if (raw) *raw = bytes;
  if (n == 0) return p;
  // Precisions come from the codestream.
  PdfJpxCodestream header;
  const Bytes cs = Codestream(data);
  header.ReadHeader(cs.data(), static_cast<int64_t>(cs.size()));
  for (int c = 0; c < n; ++c) p.precision.push_back(header.components[c].precision);
  p.planes.assign(n, std::vector<int>(static_cast<size_t>(p.width) * p.height));
  size_t bit = 0;
  auto take = [&](int k) {
    uint32_t v = 0;
    for (int i = 0; i < k; ++i, ++bit) {
      const size_t byte = bit / 8;
      const int b = byte < bytes.size() ? (bytes[byte] >> (7 - bit % 8)) & 1 : 0;
      v = (v << 1) | static_cast<uint32_t>(b);
    }
    return v;
  };
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      for (int c = 0; c < n; ++c) {
        // Depths other than 1, 2, 4, 8 and 16 arrive scaled up: their top bits are the sample.
        const int bits = PdfJpxDecoder::DeliveredBits(p.precision[c]);
        const int shift = p.precision[c] < bits ? bits - p.precision[c] : 0;
        p.planes[c][static_cast<size_t>(y) * p.width + x] = static_cast<int>(take(bits) >> shift);
      }
    }
    bit = (bit + 7) / 8 * 8;
  }
  return p;
}

// The outside decoder's samples for a codestream (components planar at their own sizes, then spread over the
// reference grid like ours). Empty planes when it fails.
inline Picture DecodeOutside(const Bytes& codestream, const testsupport::ScratchDir& dir) {
  Picture p;
  const std::string in = dir.File("in.j2k"), out = dir.File("out.rawl");
  testsupport::WriteFileBytes(in, codestream.data(), codestream.size());
  std::string log;
  if (testsupport::RunCommand("opj_decompress -i " + in + " -o " + out + " 2>&1", &log) != 0) return p;
  const Bytes raw = ReadFile(out);
  PdfJpxCodestream header;
  if (!header.ReadHeader(codestream.data(), static_cast<int64_t>(codestream.size()))) return p;
  p.width = static_cast<int>(header.xSize - header.xOffset);
  p.height = static_cast<int>(header.ySize - header.yOffset);
  size_t pos = 0;
  for (const auto& comp : header.components) {
    const int64_t cx0 = (header.xOffset + comp.dx - 1) / comp.dx, cx1 = (header.xSize + comp.dx - 1) / comp.dx;
    const int64_t cy0 = (header.yOffset + comp.dy - 1) / comp.dy, cy1 = (header.ySize + comp.dy - 1) / comp.dy;
    const int cw = static_cast<int>(cx1 - cx0), ch = static_cast<int>(cy1 - cy0);
    const int bytesPer = comp.precision <= 8 ? 1 : 2;
    std::vector<int> plane(static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const int64_t sx = (x + header.xOffset + comp.dx - 1) / comp.dx - cx0;
        const int64_t sy = (y + header.yOffset + comp.dy - 1) / comp.dy - cy0;
        const size_t at = pos + (static_cast<size_t>(sy) * cw + static_cast<size_t>(sx)) * bytesPer;
        int v = 0;
        if (at + bytesPer <= raw.size()) v = bytesPer == 1 ? raw[at] : raw[at] | (raw[at + 1] << 8);
        if (comp.isSigned && bytesPer == 1) v = static_cast<int8_t>(v);
        plane[static_cast<size_t>(y) * p.width + x] = v;
      }
    }
    pos += static_cast<size_t>(cw) * ch * bytesPer;
    p.precision.push_back(comp.precision);
    p.planes.push_back(std::move(plane));
  }
  return p;
}

// An 8-bit picture file read through Pillow as RGBA.
inline Picture ExpectedPicture(const std::string& path, const testsupport::ScratchDir& dir) {
  Picture p;
  const std::string out = dir.File("expected.raw");
  std::string size;
  if (testsupport::RunCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1])"
                              ".convert('RGBA'); open(sys.argv[2], 'wb').write(im.tobytes()); print(im.size[0], im.size[1])\" " +
                                  path + " " + out,
                              &size) != 0 ||
      std::sscanf(size.c_str(), "%d %d", &p.width, &p.height) != 2) {
    return p;
  }
  const Bytes raw = ReadFile(out);
  if (raw.size() != static_cast<size_t>(p.width) * p.height * 4) return p;
  p.precision.assign(4, 8);
  p.planes.assign(4, std::vector<int>(static_cast<size_t>(p.width) * p.height));
  for (size_t i = 0; i < raw.size(); ++i) p.planes[i % 4][i / 4] = raw[i];
  return p;
}

// Largest per-sample difference between two pictures of the same shape, -1 when the shapes differ.
inline int MaxDifference(const Picture& a, const Picture& b, int* plane = nullptr) {
  if (a.width != b.width || a.height != b.height || a.planes.size() != b.planes.size()) return -1;
  int worst = 0;
  for (size_t c = 0; c < a.planes.size(); ++c) {
    for (size_t i = 0; i < a.planes[c].size(); ++i) {
      const int mask = a.precision[c] >= 16 ? 0xFFFF : (1 << a.precision[c]) - 1;
      const int d = std::abs((a.planes[c][i] & mask) - (b.planes[c][i] & mask));
      if (d > worst) {
        worst = d;
        if (plane) *plane = static_cast<int>(c);
      }
    }
  }
  return worst;
}

}  // namespace jpxtest
