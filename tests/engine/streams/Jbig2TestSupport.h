// Bi-level (JBIG2) test helpers: a stand-alone file split into the embedded stream of page 1 and its globals, as
// PDF streams carry them, and jbig2dec's decoding of the file as the reference.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace jbig2test {

using Bytes = std::vector<uint8_t>;

struct EmbeddedJbig2 {
  Bytes page;     // the segments of page 1, each header followed by its data
  Bytes globals;  // the segments of no page
  bool ok = false;
};

inline uint32_t Be32(const Bytes& d, size_t at) {
  return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
}

struct SegmentHeader {
  size_t headerStart = 0, headerEnd = 0;
  uint32_t type = 0, page = 0, length = 0;
  size_t dataStart = 0;
};

// Reads the segment header at *pos and moves *pos past it; false when it runs past the data.
inline bool ReadSegmentHeader(const Bytes& file, size_t* pos, SegmentHeader* s) {
  size_t p = *pos;
  s->headerStart = p;
  if (p + 6 > file.size()) return false;
  const uint32_t number = Be32(file, p);
  const uint8_t flags = file[p + 4];
  s->type = flags & 0x3F;
  p += 5;
  uint32_t count = file[p] >> 5;
  if (count == 7) {
    if (p + 4 > file.size()) return false;
    count = Be32(file, p) & 0x1FFFFFFF;
    p += 4 + (count + 8) / 8;
  } else {
    p += 1;
  }
  p += count * (number <= 256 ? 1 : number <= 65536 ? 2 : 4);
  const size_t pageBytes = (flags & 0x40) ? 4 : 1;
  if (p + pageBytes + 4 > file.size()) return false;
  s->page = pageBytes == 4 ? Be32(file, p) : file[p];
  p += pageBytes;
  s->length = Be32(file, p);
  p += 4;
  s->headerEnd = p;
  *pos = p;
  return true;
}

// Splits a stand-alone file (sequential or random-access) into its page-1 and global segments; end-of-page and
// end-of-file segments are dropped.
inline EmbeddedJbig2 Embed(const Bytes& file) {
  EmbeddedJbig2 out;
  if (file.size() < 9) return out;
  const bool sequential = file[8] & 1;
  size_t pos = 9 + ((file[8] & 2) ? 0 : 4);
  using Segment = SegmentHeader;
  std::vector<Segment> segments;
  auto readHeader = [&](Segment* s) { return ReadSegmentHeader(file, &pos, s); };
  auto dataLength = [&](const Segment& s, size_t at) -> size_t {
    if (s.length != 0xFFFFFFFF) return s.length;
    // A generic region of unknown length ends with FF AC (or 00 00 after MMR data) and a 4-byte row count.
    const bool mmr = at + 17 < file.size() && (file[at + 17] & 1);
    for (size_t i = at + 18; i + 6 <= file.size(); ++i) {
      if (mmr ? (file[i] == 0 && file[i + 1] == 0) : (file[i] == 0xFF && file[i + 1] == 0xAC)) return i + 6 - at;
    }
    return file.size() - at;
  };
  if (sequential) {
    while (pos < file.size()) {
      Segment s;
      if (!readHeader(&s)) break;
      s.dataStart = pos;
      pos += dataLength(s, pos);
      segments.push_back(s);
      if (s.type == 51) break;
    }
  } else {
    while (pos < file.size()) {
      Segment s;
      if (!readHeader(&s)) break;
      segments.push_back(s);
      if (s.type == 51) break;
    }
    for (Segment& s : segments) {
      s.dataStart = pos;
      pos += dataLength(s, pos);
    }
  }
  for (const Segment& s : segments) {
    if (s.type == 49 || s.type == 51 || (s.page != 0 && s.page != 1)) continue;
    Bytes& to = s.page == 0 ? out.globals : out.page;
    const size_t end = std::min(file.size(), s.dataStart + dataLength(s, s.dataStart));
    to.insert(to.end(), file.begin() + s.headerStart, file.begin() + s.headerEnd);
    to.insert(to.end(), file.begin() + s.dataStart, file.begin() + end);
  }
  out.ok = !out.page.empty();
  return out;
}

// Embedded segments with the end-of-data marker (FF AC) cut from the end of every segment's data that has one,
// the data lengths made to match.
inline Bytes WithoutEndMarkers(const Bytes& page) {
  Bytes out;
  size_t pos = 0;
  SegmentHeader s;
  while (ReadSegmentHeader(page, &pos, &s) && s.length != 0xFFFFFFFF && pos + s.length <= page.size()) {
    const size_t end = pos + s.length;
    const bool marked = s.length >= 2 && page[end - 2] == 0xFF && page[end - 1] == 0xAC;
    const size_t keep = marked ? end - 2 : end;
    const size_t lengthAt = s.headerEnd - 4;
    out.insert(out.end(), page.begin() + static_cast<long>(s.headerStart), page.begin() + static_cast<long>(lengthAt));
    const uint32_t length = static_cast<uint32_t>(keep - pos);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(length >> shift));
    out.insert(out.end(), page.begin() + static_cast<long>(pos), page.begin() + static_cast<long>(keep));
    pos = end;
  }
  return out;
}

struct Pbm {
  int width = 0;
  int height = 0;
  Bytes rows;  // 1 = black
};

// jbig2dec's first page of a stand-alone file as a bitmap; *flagged tells whether jbig2dec reported the file as
// one it could not decode.
inline Pbm Jbig2decPage(const std::string& path, const std::string& scratch, bool* flagged = nullptr) {
  Pbm pbm;
  const std::string out = scratch + "/ref.pbm";
  std::string messages;
  if (testsupport::RunCommand("jbig2dec -t pbm -o '" + out + "' '" + path + "' 2>&1", &messages) != 0) return pbm;
  if (flagged) {
    *flagged = messages.find("FATAL") != std::string::npos || messages.find("failed to decode") != std::string::npos;
  }
  std::vector<unsigned char> data = testsupport::ReadFileBytes(out);
  // "P4" width height, one whitespace byte, then rows.
  size_t pos = 2;
  int values[2] = {0, 0};
  for (int& v : values) {
    while (pos < data.size() && (data[pos] == ' ' || data[pos] == '\n' || data[pos] == '\r' || data[pos] == '\t')) ++pos;
    while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9') v = v * 10 + (data[pos++] - '0');
  }
  ++pos;
  pbm.width = values[0];
  pbm.height = values[1];
  // Only the first page: jbig2dec writes the pages of a file one after another.
  const size_t size = static_cast<size_t>((pbm.width + 7) / 8) * static_cast<size_t>(pbm.height);
  if (pos <= data.size()) {
    pbm.rows.assign(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(std::min(data.size(), pos + size)));
  }
  return pbm;
}

}  // namespace jbig2test
