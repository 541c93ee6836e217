// The lexer, parser and decoders over real PDFs from the shared corpus: every stream decodes to what qpdf
// decodes, and randomly damaged copies of the files go through without a fault and always come to an end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "SyntaxTestSupport.h"
#include "engine/document/PdfFileStream.h"
#include "support/TestSupport.h"

using namespace syntaxtest;

namespace {

// The index of a path in this array names the qpdf dump files (index_num_gen), so the script
// arguments and the comparison loop must walk it in the same order.
const char* const kFiles[] = {
    "sample-files/008-reportlab-inline-image/inline-image.pdf",
    "sample-files/007-imagemagick-images/imagemagick-lzw.pdf",
    "sample-files/007-imagemagick-images/imagemagick-ASCII85Decode.pdf",
    "sample-files/007-imagemagick-images/imagemagick-images.pdf",
    "sample-files/003-pdflatex-image/pdflatex-image.pdf",
    "sample-files/004-pdflatex-4-pages/pdflatex-4-pages.pdf",
    "sample-files/019-grayscale-image/grayscale-image.pdf",
    "sample-files/022-pdfkit/pdfkit.pdf",
    "sample-files/011-google-doc-document/google-doc-document.pdf",
    "sample-files/015-arabic/habibi.pdf",
    "sample-files/012-libreoffice-form/libreoffice-form.pdf",
    "pdf20examples/PDF 2.0 image with BPC.pdf",
    "pdf20examples/PDF 2.0 via incremental save.pdf",
    "pdf20examples/PDF 2.0 with offset start.pdf",
    "pdf-differences/Inline-Image-Abbreviations/InlineAbbreviations.pdf",
};

std::string CorpusPath(const char* relative) { return testsupport::SharedDir() + "/corpus/" + relative; }

// Reads a stream through its chain: to its end, or to `limit` bytes for data that expand without bound.
Bytes Drain(PdfStream* s, size_t limit) {
  Bytes out;
  uint8_t chunk[8192];
  // Reset puts the chain back at its start, so a stream that was read before is read again in
  // full.
  s->Reset();
  // The limit is checked before each block, so the result can pass it by less than one chunk; a
  // read of zero or fewer bytes ends the loop.
  while (out.size() < limit) {
    int n = s->ReadBlock(chunk, sizeof chunk);
    if (n <= 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  s->Close();
  return out;
}

// Walks a file's objects in file order with the parser, calling visit(num, gen, value) for each "num gen obj".
// Returns the number of values read.
template <typename Visit>
int WalkObjects(PdfStream* source, PdfParserXref* services, Visit visit) {
  PdfParser parser(nullptr, new PdfLexer(nullptr, source), true);
  parser.SetXrefServices(services);
  // Holds the last two values, so when the obj keyword arrives they are the number and the
  // generation.
  PdfValue previous[2];
  int count = 0;
  for (;; ++count) {
    PdfValue v;
    parser.ReadValue(&v);
    if (v.IsEof()) break;
    if (v.IsCommand("obj") && previous[0].IsInt() && previous[1].IsInt()) {
      PdfValue object;
      // The object after obj is read here and counted as a second value; it never enters previous,
      // which afterwards holds the generation and the obj keyword.
      parser.ReadValue(&object);
      ++count;
      visit(previous[0].GetInt(), previous[1].GetInt(), object);
    }
    previous[0] = std::move(previous[1]);
    previous[1] = std::move(v);
  }
  return count;
}

Bytes Mutate(const Bytes& original, std::mt19937& rng) {
  static const char* const kPieces[] = {
      "<<", ">>", "[", "]", "(", ")", "<", "\\", "%", "/Length 3 0 R ", " 99999999999 ", "-1 ", "stream\n",
      "\nendstream\n", " obj ", " R ", "ID ", "/Filter /FlateDecode ", "/Filter [/AHx /A85 /LZW /RL /Fl] ",
      "/DecodeParms << /Predictor 15 /Columns 99999 /Colors 32 /BitsPerComponent 16 >> ",
      "/DecodeParms << /Predictor 2 /Columns 7 /BitsPerComponent 3 /EarlyChange 0 >> ", "/Length 2147483647 ",
      "/Length -100 ", "1 0 obj << /Length 1 0 R >> stream\n", "\x78\x9c", "#"};
  Bytes d = original;
  // One to three edits, each at a random position at.
  int edits = 1 + static_cast<int>(rng() % 3);
  // Stops once truncation has emptied the data, since no position can be drawn from an empty
  // buffer.
  for (int e = 0; e < edits && !d.empty(); ++e) {
    size_t at = rng() % d.size();
    switch (rng() % 6) {
      case 0:
        // Overwrites one to eight bytes at random positions anywhere in the data, not at at.
        for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n; ++i) d[rng() % d.size()] = static_cast<uint8_t>(rng());
        break;
      case 1: {
        const char* p = kPieces[rng() % (sizeof kPieces / sizeof *kPieces)];
        d.insert(d.begin() + at, p, p + std::strlen(p));
        break;
      }
      case 2:
        // Erases 1 to 2000 bytes from at, cut short at the end of the data.
        d.erase(d.begin() + at, d.begin() + std::min(d.size(), at + 1 + rng() % 2000));
        break;
      case 3: {
        // Copies up to 3000 bytes starting at at, at least one since at is below the size, and
        // inserts them at another random position.
        size_t n = std::min(d.size() - at, size_t{1 + rng() % 3000});
        Bytes piece(d.begin() + at, d.begin() + at + n);
        d.insert(d.begin() + rng() % d.size(), piece.begin(), piece.end());
        break;
      }
      case 4:
        d.resize(at);
        break;
      default: {
        // A number after some key becomes another number.
        static const char* const kValues[] = {"0", "-7", "4294967296", "2147483647", "1 0 R", "99 0 R", "3.5"};
        // The modulus 7 equals the count of kValues.
        const char* v = kValues[rng() % 7];
        // Finds the first '/' at or after at with more than eight bytes behind it, skips the
        // letters of the name and inserts " value " there, so "/Length 10" becomes "/Length -7
        // 10"; without such a '/' the data stay unchanged.
        for (size_t i = at; i + 1 < d.size(); ++i) {
          if (d[i] == '/' && i + 8 < d.size()) {
            size_t j = i + 1;
            while (j < d.size() && isalpha(d[j])) ++j;
            d.insert(d.begin() + j, ' ');
            d.insert(d.begin() + j + 1, v, v + std::strlen(v));
            d.insert(d.begin() + j + 1 + std::strlen(v), ' ');
            break;
          }
        }
        break;
      }
    }
  }
  return d;
}

}  // namespace

TEST(PdfParserCorpus, EveryStreamDecodesAsQpdfDecodesIt) {
  // A missing qpdf fails the test instead of passing it unchecked.
  if (!testsupport::HaveProgram("qpdf")) GTEST_FAIL() << "qpdf is not installed";
  testsupport::ScratchDir dir;
  // qpdf decodes every stream whose filters it generalises (Flate, LZW, RunLength, the ASCII filters, with
  // predictors) and then drops Filter from the dictionary; those streams are written out as num_gen files.
  std::string script =
      "import base64,json,subprocess,sys\n"
      "out=sys.argv[1]\n"
      "for i,path in enumerate(sys.argv[2:]):\n"
      "  r=subprocess.run(['qpdf','--json=2','--json-stream-data=inline','--decode-level=generalized',path,'-'],"
      "capture_output=True)\n"
      "  j=json.loads(r.stdout)\n"
      "  if j['encrypt']['encrypted']: continue\n"
      "  for key,obj in j['qpdf'][1].items():\n"
      "    s=obj.get('stream') if isinstance(obj,dict) else None\n"
      "    if not s or '/Filter' in s['dict'] or 'data' not in s: continue\n"
      "    n,g,_=key[4:].split(' ')\n"
      "    open('%s/%d_%s_%s'%(out,i,n,g),'wb').write(base64.b64decode(s['data']))\n";
  testsupport::WriteFileBytes(dir.File("dump.py"), script.data(), script.size());
  std::string command = "/usr/bin/python3 " + dir.File("dump.py") + " " + dir.path();
  for (const char* f : kFiles) command += " '" + CorpusPath(f) + "'";
  // The script skips encrypted files and writes only streams whose Filter qpdf removed, so only
  // fully decoded data are compared.
  ASSERT_EQ(testsupport::RunCommand(command), 0);

  int compared = 0;
  for (size_t i = 0; i < sizeof kFiles / sizeof *kFiles; ++i) {
    Bytes file = testsupport::ReadFileBytes(CorpusPath(kFiles[i]));
    ASSERT_FALSE(file.empty()) << kFiles[i];
    // False asks for the table as written, not rebuilt, so each stream's Length is used as given,
    // as in the parser tests.
    ScanningXref xref(file, false);
    std::map<std::pair<int, int>, Bytes> ours;
    // The stream reads from file's buffer, which must outlive the walk.
    auto* source = new PdfMemoryStream(file.data(), 0, static_cast<int>(file.size()), nullptr);
    WalkObjects(source, &xref, [&](int num, int gen, const PdfValue& object) {
      // A later copy of an object (an incremental update) replaces the earlier one.
      if (object.IsStream()) ours[{num, gen}] = Drain(object.GetStream(), size_t{1} << 30);
    });
    for (const auto& [id, data] : ours) {
      std::string theirs = dir.File(std::to_string(i) + "_" + std::to_string(id.first) + "_" +
                                    std::to_string(id.second));
      if (!std::filesystem::exists(theirs)) continue;  // qpdf could not decode it either
      EXPECT_EQ(data, testsupport::ReadFileBytes(theirs)) << kFiles[i] << " object " << id.first;
      ++compared;
    }
  }
  // Guards against a run in which the script or the walk found too few streams for the comparison
  // to mean anything.
  EXPECT_GT(compared, 100);
}

TEST(PdfParserCorpus, DamagedCopiesAlwaysComeToAnEnd) {
  testsupport::ScratchDir dir;
  // A fixed seed makes the damage the same on every run, so a failure can be reproduced.
  std::mt19937 rng(20260101);
  int streams = 0;
  for (const char* f : kFiles) {
    Bytes original = testsupport::ReadFileBytes(CorpusPath(f));
    if (original.size() > 50000) continue;
    for (int round = 0; round < 40; ++round) {
      Bytes damaged = Mutate(original, rng);
      // Every token of the file.
      {
        PdfLexer lexer(nullptr, new PdfMemoryStream(damaged.data(), 0, static_cast<int>(damaged.size()), nullptr));
        size_t tokens = 0;
        // A lexer that returned tokens without consuming bytes would pass the data size plus two,
        // so this bound catches a loop that never ends.
        for (PdfValue t; !lexer.ReadToken(&t)->IsEof();) ASSERT_LT(++tokens, damaged.size() + 2);
      }
      // Every object, with streams decoded through their filters (bounded: damaged data may expand).
      ScanningXref xref(damaged, round % 2 == 1);
      PdfStream* source;
      FILE* file = nullptr;
      // Every fourth round reads through a file stream instead of memory; those rounds are even,
      // so they always use the table as written.
      if (round % 4 == 0) {
        testsupport::WriteFileBytes(dir.File("damaged.pdf"), damaged.data(), damaged.size());
        file = std::fopen(dir.File("damaged.pdf").c_str(), "rb");
        source = new PdfFileStream(file, 0, false, 0, nullptr);
      } else {
        source = new PdfMemoryStream(damaged.data(), 0, static_cast<int>(damaged.size()), nullptr);
      }
      int values = WalkObjects(source, &xref, [&](int, int, const PdfValue& object) {
        if (!object.IsStream()) return;
        ++streams;
        PdfStream* s = object.GetStream();
        // Draining is bounded at 1 MiB because damaged filters may expand without end; the Reset,
        // line reads and peek that follow check that a stream restarts after a partial read.
        Drain(s, 1 << 20);
        s->Reset();
        char line[100];
        for (int k = 0; k < 5 && s->ReadLine(line, sizeof line); ++k) {
        }
        s->PeekChar();
        s->Close();
      });
      // The number of values read must stay within the data size plus a margin, another check that
      // the walk ends.
      EXPECT_LT(values, static_cast<int>(damaged.size()) + 10);
      // The file is closed only after the walk, since the file stream reads from it until then.
      if (file) std::fclose(file);
    }
  }
  EXPECT_GT(streams, 100);
}
