/*
 * Checks DecodeTextString, which turns a byte string into an array of codes. Text that opens with
 * FE FF is read as big-endian 16-bit units, and anything else is read byte by byte through
 * kPdfDocEncoding. Decode wraps the call so that each test compares plain vectors.
 */
#include "engine/document/TextString.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "support/TestSupport.h"

namespace {

std::vector<int32_t> Decode(const std::string& bytes) {
  ByteString s(bytes.data(), static_cast<int32_t>(bytes.size()));
  int32_t* codes = nullptr;
  int32_t count = -1;
  // The decoder allocates codes and sets count, so the copy has to be taken before CheckedFree
  // releases the array.
  DecodeTextString(&s, &codes, &count);
  std::vector<int32_t> out(codes, codes + count);
  CheckedFree(codes);
  return out;
}

}  // namespace

TEST(DecodeTextString, Utf16BigEndian) {
  EXPECT_EQ(Decode("\xFE\xFF"), std::vector<int32_t>{});
  EXPECT_EQ(Decode(std::string("\xFE\xFF\x00\x41\x04\x1F", 6)), (std::vector<int32_t>{0x41, 0x41F}));
  EXPECT_EQ(Decode(std::string("\xFE\xFF\x00\x41\x42", 5)), (std::vector<int32_t>{0x41}));  // odd byte dropped
  // Surrogate pairs stay two units.
  EXPECT_EQ(Decode(std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6)), (std::vector<int32_t>{0xD83D, 0xDE00}));
}

TEST(DecodeTextString, PdfDocEncoding) {
  EXPECT_EQ(Decode(""), std::vector<int32_t>{});
  EXPECT_EQ(Decode("\xAD"), std::vector<int32_t>{0});
  EXPECT_EQ(Decode("\xFE"), std::vector<int32_t>{0xFE});  // a lone FE is not a mark
  EXPECT_EQ(Decode("A\x80\x7F\x9F\xA0\x18"), (std::vector<int32_t>{'A', 0x2022, 0, 0, 0x20AC, 0x02D8}));
}

TEST(DecodeTextString, TableAgreesWithReportLabsCodec) {
  // reportlab carries its own PDFDocEncoding codec; it keeps the undefined codes as themselves.
  std::string out;
  int status = testsupport::RunCommand(
      "/usr/bin/python3 -c \"from reportlab.pdfbase import rl_codecs; rl_codecs.RL_Codecs.register(); "
      "print(' '.join(str(ord(c)) for c in bytes(range(256)).decode('pdfdoc')))\"",
      &out);
  // A machine without python3 or reportlab fails this test rather than skipping it.
  if (status != 0) GTEST_FAIL() << "reportlab's codec is not available";
  std::istringstream in(out);
  for (int b = 0; b < 256; ++b) {
    int expected = -1;
    in >> expected;
    // The engine's table stores 0 for these three bytes, as the PdfDocEncoding test expects from
    // Decode, while the codec hands them back unchanged.
    if (b == 0x7F || b == 0x9F || b == 0xAD) expected = 0;
    EXPECT_EQ(kPdfDocEncoding[b], expected) << "byte " << b;
  }
}
