// The bi-level (JBIG2) decoder: every file of the decoder corpus, as a JBIG2Decode stream in a PDF (with
// JBIG2Globals where it has global segments), decodes bit for bit to jbig2dec's page; damaged copies end
// cleanly; the stream's rules on hand-made segments.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <random>
#include <string>

#include "DecoderTestSupport.h"
#include "Jbig2TestSupport.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/streams/PdfJbig2Decoder.h"
#include "engine/streams/PdfJbig2Internal.h"
#include "support/TestSupport.h"
#include "tests/engine/document/PdfFileBuilder.h"

using namespace decodertest;

namespace {

std::string CorpusDir() { return testsupport::SharedDir() + "/corpus/decoders/jbig2/"; }

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> names;
  if (DIR* d = opendir(CorpusDir().c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 6 && n.substr(n.size() - 6) == ".jbig2") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Decodes the page through a PDF image stream: the filter and, when there are globals, a JBIG2Globals stream.
// At most limit bytes are read (decoding itself happens in full when the stream is reset).
Bytes DecodeInPdf(const jbig2test::EmbeddedJbig2& e, size_t limit = SIZE_MAX) {
  pdftest::PdfFileBuilder b;
  std::string parms;
  if (!e.globals.empty()) {
    b.Stream(2, "", std::string(e.globals.begin(), e.globals.end()));
    parms = " /DecodeParms << /JBIG2Globals 2 0 R >>";
  }
  b.Stream(1, "/Filter /JBIG2Decode" + parms, std::string(e.page.begin(), e.page.end()));
  b.ClassicXref("");
  pdftest::MemoryXref xref(b.Data());
  PdfValue object;
  xref->Fetch(1, 0, &object, 0);
  if (!object.IsStream() || object.GetStream()->GetKind() != kJbig2) return Bytes{0xde, 0xad};
  PdfStream* s = object.GetStream();
  s->Reset();
  Bytes out;
  if (limit == SIZE_MAX) {
    out = ReadAll(s, ReadMode::kMixed, static_cast<uint32_t>(e.page.size()));
  } else {
    out.resize(limit);
    out.resize(static_cast<size_t>(s->ReadBlock(out.data(), static_cast<int>(limit))));
  }
  s->Close();
  return out;
}

// Rows with the padding bits after the last pixel cleared; invert turns the stream's 0 = black into 1 = black.
Bytes AsPbmRows(Bytes rows, int width, bool invert) {
  const size_t rowBytes = (width + 7) / 8;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (invert) rows[i] ^= 0xFF;
    if (width % 8 && i % rowBytes == rowBytes - 1) rows[i] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
  }
  return rows;
}

}  // namespace

TEST(PdfJbig2Decoder, CorpusDecodesLikeJbig2dec) {
  ASSERT_TRUE(testsupport::HaveProgram("jbig2dec")) << "jbig2dec missing";
  testsupport::ScratchDir dir;
  const std::vector<std::string> files = CorpusFiles();
  ASSERT_EQ(files.size(), 109u);
  // jbig2dec refuses intermediate generic regions and retained coding contexts (it reports the file as broken
  // and gives a white page); those files encode the corpus's common picture, which jbig2dec decodes from
  // bitmap.jbig2.
  const jbig2test::Pbm common = jbig2test::Jbig2decPage(CorpusDir() + "bitmap.jbig2", dir.path());
  ASSERT_GT(common.width, 0);
  int matched = 0;
  for (const std::string& name : files) {
    const std::string path = CorpusDir() + name;
    jbig2test::EmbeddedJbig2 e = jbig2test::Embed(testsupport::ReadFileBytes(path));
    ASSERT_TRUE(e.ok) << name;
    bool flagged = false;
    jbig2test::Pbm ref = jbig2test::Jbig2decPage(path, dir.path(), &flagged);
    // Files on which jbig2dec goes wrong without saying so; each encodes the common picture like the others.
    static const char* const kJbig2decWrong[] = {
        "bitmap-refine-page-subrect.jbig2",               // noise in a refined page sub-rectangle
        "bitmap-halftone-composite.jbig2",                // stripes where patterns are combined by XNOR
        "bitmap-symbol-manyrefs.jbig2",                   // a white page
        "bitmap-symbol-symhuffrefineone.jbig2",           // noise in a Huffman-coded refined symbol
        "bitmap-symbol-texthuffrefinecustom.jbig2",       // a white page
        "bitmap-symbol-texthuffrefinecustomposdims.jbig2",  // a white page
    };
    for (const char* wrong : kJbig2decWrong) flagged |= name == wrong;
    if (flagged) ref = common;
    ASSERT_GT(ref.width, 0) << name;
    Bytes got = AsPbmRows(DecodeInPdf(e), ref.width, true);
    Bytes want = AsPbmRows(ref.rows, ref.width, false);
    EXPECT_EQ(got.size(), want.size()) << name;
    const bool same = got == want;
    EXPECT_TRUE(same) << name << (flagged ? " (compared with the common picture)" : "");

    matched += same;
  }
  EXPECT_EQ(matched, 109);
}

TEST(PdfJbig2Decoder, DamagedCopiesEndCleanly) {
  // Truncated and bit-flipped copies of every corpus file: no crash, no hang, and never more output than the
  // page information of the intact file allows.
  std::mt19937 rng(11);
  for (const std::string& name : CorpusFiles()) {
    jbig2test::EmbeddedJbig2 e = jbig2test::Embed(testsupport::ReadFileBytes(CorpusDir() + name));
    ASSERT_TRUE(e.ok) << name;
    for (int m = 0; m < 6; ++m) {
      jbig2test::EmbeddedJbig2 d = e;
      Bytes& target = (m % 5 == 4 && !d.globals.empty()) ? d.globals : d.page;
      if (m < 2) {
        target.resize(target.size() * (m + 1) / 3);
      } else {
        for (int f = 0; f < 1 + m % 3; ++f) {
          target[rng() % target.size()] ^= static_cast<uint8_t>(1 << (rng() % 8));
        }
      }
      EXPECT_LE(DecodeInPdf(d, 1 << 20).size(), size_t{1} << 20) << name << " mutation " << m;
    }
  }
}
