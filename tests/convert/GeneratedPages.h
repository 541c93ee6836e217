// Generated one-page PDFs of shapes that stress the page road, shared by the tests and the benchmarks: a long
// run of saved states under a clip of thousands of curved subpaths, dense text, many clipped paths, one small
// image drawn many times through a huge one-bit soft mask.
#pragma once

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace generatedpages {

inline std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// A PDF of the objects given (numbered from 1, the catalog first) with a correct cross-reference table.
inline std::string PdfOfObjects(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A PDF of square pages, one per (side in points, content), with a correct cross-reference table.
inline std::string SquarePagesPdf(const std::vector<std::pair<int, std::string>>& pages) {
  std::string kids;
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>"};
  for (const auto& [side, content] : pages) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(side) + " " +
                      std::to_string(side) + "] /Contents " + std::to_string(objects.size() + 2) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  return PdfOfObjects(objects);
}

// A Letter page around content, with the resources given, further objects (numbered from 5) and a correct
// cross-reference table.
inline std::string LetterPdf(const std::string& content, const std::string& resources = "<< >>",
                             const std::vector<std::string>& extra = {}) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources + " /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  objects.insert(objects.end(), extra.begin(), extra.end());
  return PdfOfObjects(objects);
}

// The clip-stack page: a clip of kClipBlobs closed subpaths of five curves each (one blob per 13 x 12 point
// cell, 47 to a row from the bottom left), then kSaves saved states under it, each filling one cell's square
// in a gray that steps with the count. Blob i is centred at ClipBlobCentre(i) with a radius of 5 points.
constexpr int kClipBlobs = 3013;
constexpr int kClipSaves = 5200;
constexpr int kClipBlobsPerRow = 47;

inline void ClipBlobCentre(int i, double* x, double* y) {
  *x = 6.5 + 13.0 * (i % kClipBlobsPerRow);
  *y = 6.0 + 12.0 * (i / kClipBlobsPerRow);
}

inline std::string ClipStackContent() {
  std::string c;
  c.reserve(1 << 20);
  // Five cubic arcs around the centre, each spanning 72 degrees.
  constexpr double kPi = 3.14159265358979323846;
  const double r = 5.0, k = 4.0 / 3.0 * std::tan(kPi / 10.0);
  for (int i = 0; i < kClipBlobs; ++i) {
    double cx, cy;
    ClipBlobCentre(i, &cx, &cy);
    c += Num(cx + r) + " " + Num(cy) + " m\n";
    for (int s = 0; s < 5; ++s) {
      const double a0 = 2 * kPi * s / 5, a1 = 2 * kPi * (s + 1) / 5;
      const double x0 = cx + r * std::cos(a0), y0 = cy + r * std::sin(a0);
      const double x3 = cx + r * std::cos(a1), y3 = cy + r * std::sin(a1);
      const double x1 = x0 - k * r * std::sin(a0), y1 = y0 + k * r * std::cos(a0);
      const double x2 = x3 + k * r * std::sin(a1), y2 = y3 - k * r * std::cos(a1);
      c += Num(x1) + " " + Num(y1) + " " + Num(x2) + " " + Num(y2) + " " + Num(x3) + " " + Num(y3) + " c\n";
    }
    c += "h\n";
  }
  c += "W n\n";
  for (int i = 0; i < kClipSaves; ++i) {
    double cx, cy;
    ClipBlobCentre(i % kClipBlobs, &cx, &cy);
    c += "q " + Num((i % 7) / 10.0) + " g " + Num(cx - 6) + " " + Num(cy - 6) + " 12 12 re f Q\n";
  }
  return c;
}

inline std::string ClipStackPdf() { return LetterPdf(ClipStackContent()); }

// The soft-mask page: a 2 x 2 red image whose one-bit soft mask of maskWidth x maskHeight samples is opaque in
// its top-left and bottom-right quarters, drawn `draws` times as a band 300 x 16 points at (10, 10 + 18 i).
inline std::string SoftMaskRepeatPdf(int maskWidth, int maskHeight, int draws) {
  const size_t rowBytes = (static_cast<size_t>(maskWidth) + 7) / 8;
  std::string top(rowBytes, '\0'), bottom(rowBytes, '\0');
  for (int x = 0; x < maskWidth; ++x) {
    std::string& row = x < maskWidth / 2 ? top : bottom;
    row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
  }
  std::string samples;
  samples.reserve(rowBytes * static_cast<size_t>(maskHeight));
  for (int y = 0; y < maskHeight; ++y) samples += y < maskHeight / 2 ? top : bottom;
  uLongf packedSize = compressBound(samples.size());
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(samples.data()),
            samples.size(), 6);
  packed.resize(packedSize);

  std::string content;
  for (int i = 0; i < draws; ++i) content += "q 300 0 0 16 10 " + std::to_string(10 + 18 * i) + " cm /Im Do Q\n";
  const std::string red("\xff\x00\x00\xff\x00\x00\xff\x00\x00\xff\x00\x00", 12);
  return LetterPdf(content, "<< /XObject << /Im 5 0 R >> >>",
                   {"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                    "/SMask 6 0 R /Length 12 >>\nstream\n" + red + "\nendstream",
                    "<< /Type /XObject /Subtype /Image /Width " + std::to_string(maskWidth) + " /Height " +
                        std::to_string(maskHeight) + " /ColorSpace /DeviceGray /BitsPerComponent 1 "
                        "/Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" + packed +
                        "\nendstream"});
}

}  // namespace generatedpages
