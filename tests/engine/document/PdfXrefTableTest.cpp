// The cross-reference table over hand-made files: classic tables and cross-reference streams, object streams,
// the rebuild by scanning, and files that announce more than they hold.
#include <gtest/gtest.h>

#include <string>

#include "PdfFileBuilder.h"
#include "base/ByteString.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfStream.h"
#include "engine/document/PdfXrefTable.h"

using pdftest::MemoryXref;
using pdftest::ObjectStreamData;
using pdftest::PdfFileBuilder;

namespace {

// The integer object num (generation gen), or -1 when the fetch gives something else.
int FetchInt(PdfXrefTable* xref, int num, int gen = 0) {
  PdfValue v;
  xref->Fetch(num, gen, &v, 0);
  return v.IsInt() ? v.GetInt() : -1;
}

std::string StreamText(PdfValue* v) {
  std::string s;
  if (!v->IsStream()) return "<not a stream>";
  PdfStream* stream = v->GetStream();
  stream->Reset();
  for (int c; (c = stream->ReadChar()) >= 0;) s += static_cast<char>(c);
  stream->Close();
  return s;
}

TEST(PdfXrefTableTest, ReadsAClassicTableAndFetchesObjects) {
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "42");
  b.Object(3, "7", 2);
  b.Stream(4, "", "hello stream");
  b.ClassicXref("/Root 1 0 R");
  MemoryXref xref(b.Data());
  ASSERT_TRUE(xref->IsOk());
  EXPECT_EQ(xref->GetOrigin(), PdfXrefTable::Origin::kClassic);
  EXPECT_EQ(xref->GetRootRef().num, 1);
  EXPECT_EQ(xref->GetMaxObjectNumber(), 4);
  EXPECT_EQ(FetchInt(xref.get(), 2), 42);
  EXPECT_EQ(FetchInt(xref.get(), 3, 2), 7);
  EXPECT_EQ(FetchInt(xref.get(), 3, 0), -1) << "the generation must match";
  EXPECT_EQ(FetchInt(xref.get(), 99), -1);
  EXPECT_EQ(FetchInt(xref.get(), -1), -1);
  PdfValue stream;
  xref->Fetch(4, 0, &stream, 0);
  EXPECT_EQ(StreamText(&stream), "hello stream");
  // References inside the trailer resolve through the table.
  PdfValue root;
  xref->GetTrailer()->Lookup("Root", &root, 0);
  EXPECT_TRUE(root.IsDictionary());
  xref->Validate();
}

TEST(PdfXrefTableTest, NewerSectionWinsAndPrevChainsEnd) {
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  b.Object(5, "1");
  const int64_t old = b.ClassicXref("/Root 1 0 R", false);
  b.Object(5, "2");  // the update, listed by the newer section only
  b.ClassicSection(5, 1, "/Size 6 /Root 1 0 R /Prev " + std::to_string(old));
  MemoryXref xref(b.Data());
  ASSERT_TRUE(xref->IsOk());
  EXPECT_EQ(FetchInt(xref.get(), 5), 2);
  EXPECT_TRUE(xref->GetTrailer()->GetLength() > 0);
  PdfValue prev;
  xref->GetTrailer()->LookupUnresolved("Prev", &prev);
  EXPECT_TRUE(prev.IsInt()) << "the newest trailer is the one kept";
}

TEST(PdfXrefTableTest, PrevLoopsEndWithWhatWasRead) {
  // Two sections naming each other, then one naming itself: each chain ends, and the entries stand.
  for (bool selfLoop : {false, true}) {
    PdfFileBuilder b;
    b.Object(1, "<< /Type /Catalog >>");
    b.Object(2, "22");
    std::string data = b.Data();
    const int64_t first = static_cast<int64_t>(data.size());
    std::string sectionA = "xref\n1 1\n" + b.ClassicEntries(1, 1) + "trailer\n<< /Size 3 /Root 1 0 R /Prev PREVB >>\n";
    std::string sectionB = "xref\n2 1\n" + b.ClassicEntries(2, 1) + "trailer\n<< /Size 3 /Prev PREVA >>\n";
    const int64_t second = first + static_cast<int64_t>(sectionA.size()) + 1;  // PREVB is one byte longer below
    auto fill = [](std::string s, const char* key, int64_t v) {
      std::string text = std::to_string(v);
      text.resize(5, ' ');
      return s.replace(s.find(key), 5, text);
    };
    sectionA = fill(sectionA, "PREVB", selfLoop ? first : second);
    sectionA += " ";
    sectionB = fill(sectionB, "PREVA", first);
    data += sectionA + sectionB + "startxref\n" + std::to_string(first) + "\n%%EOF\n";
    MemoryXref xref(data);
    ASSERT_TRUE(xref->IsOk());
    EXPECT_TRUE(FetchInt(xref.get(), 1) == -1);  // the catalog is a dictionary
    EXPECT_EQ(FetchInt(xref.get(), 2), selfLoop ? -1 : 22);
  }
}

TEST(PdfXrefTableTest, ShiftedSubsectionIsReadFromZero) {
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  b.Object(2, "20");
  b.Object(3, "30");
  const int64_t at = b.Size();
  b.Raw("xref\n1 4\n0000000000 65535 f\r\n" + b.ClassicEntries(1, 3) + "trailer\n<< /Size 4 /Root 1 0 R >>\n");
  b.StartXref(at);
  MemoryXref xref(b.Data());
  ASSERT_TRUE(xref->IsOk());
  EXPECT_EQ(FetchInt(xref.get(), 2), 20);
  EXPECT_EQ(FetchInt(xref.get(), 3), 30);
  PdfXrefEntry e;
  ASSERT_TRUE(xref->GetEntry(0, &e));
  EXPECT_EQ(e.type, 0);
  EXPECT_EQ(e.gen, 65535);
}

TEST(PdfXrefTableTest, DamagedSectionsFailTheTable) {
  struct Case {
    const char* name;
    std::string (*make)();
  };
  const Case cases[] = {
      {"entry keyword other than n or f",
       [] {
         PdfFileBuilder b;
         b.Object(1, "<< >>");
         b.ClassicXref("/Root 1 0 R");
         std::string d = b.Data();
         d[d.find(" n\r\n")] = ' ';
         d[d.find(" n\r\n") + 1] = 'x';
         return d;
       }},
      {"no startxref in the last 1024 bytes",
       [] {
         PdfFileBuilder b;
         b.Object(1, "<< >>");
         b.ClassicXref("/Root 1 0 R");
         return b.Data() + std::string(1100, ' ');
       }},
      {"startxref 0",
       [] {
         PdfFileBuilder b;
         b.Object(1, "<< >>");
         b.ClassicXref("/Root 1 0 R", false);
         b.StartXref(0);
         return b.Data();
       }},
      {"count larger than the entries present",
       [] {
         PdfFileBuilder b;
         b.Object(1, "<< >>");
         const int64_t at = b.Size();
         b.Raw("xref\n0 2000000000\n0000000000 65535 f\r\n0000000015 00000 n\r\ntrailer\n<< /Root 1 0 R >>\n");
         b.StartXref(at);
         return b.Data();
       }},
  };
  for (const Case& c : cases) {
    MemoryXref xref(c.make());
    EXPECT_FALSE(xref->IsOk()) << c.name;
    EXPECT_EQ(xref->GetErrorCode(), 3) << c.name;
  }
}

TEST(PdfXrefTableTest, AnnouncedNumbersBeyondTheLimitStaySmall) {
  // Subsections and stream ranges at two billion: nothing is kept for them, and the table does not grow.
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  b.Object(2, "5");
  const int64_t at = b.Size();
  std::string table = "xref\n0 3\n" + b.ClassicEntries(0, 3);
  table += "2000000000 1\n0000000015 00000 n\r\n8000000 1\n0000000015 00000 n\r\n";
  b.Raw(table + "trailer\n<< /Size 2000000001 /Root 1 0 R >>\n");
  b.StartXref(at);
  MemoryXref xref(b.Data());
  ASSERT_TRUE(xref->IsOk());
  EXPECT_EQ(FetchInt(xref.get(), 2), 5);
  EXPECT_LE(xref->GetSize(), PdfXrefTable::kMaxObjectNumber + 1);
  EXPECT_EQ(xref->GetMaxObjectNumber(), 8000000);
  EXPECT_EQ(xref->CountObjectsInUse(), 3);
  PdfXrefEntry e;
  EXPECT_FALSE(xref->GetEntry(2000000000, &e));
  EXPECT_TRUE(xref->GetEntry(8000000, &e));
  xref->Validate();
}

TEST(PdfXrefTableTest, ReadsCrossReferenceStreams) {
  // W [1 2 1] without Index covers 0..Size-1; W [0 2 1] makes every entry type 1.
  for (bool noTypeField : {false, true}) {
    PdfFileBuilder b("%PDF-1.5\n");
    b.Object(1, "<< /Type /Catalog >>");
    b.Object(2, "77");
    std::string entries;
    for (int n = 0; n < 3; ++n) {
      const uint64_t offset = n == 0 ? 0 : static_cast<uint64_t>(b.Offset(n));
      entries += noTypeField ? PdfFileBuilder::Field(offset, 2) + PdfFileBuilder::Field(0, 1)
                             : PdfFileBuilder::Field(n == 0 ? 0 : 1, 1) + PdfFileBuilder::Field(offset, 2) +
                                   PdfFileBuilder::Field(0, 1);
    }
    const int64_t at = b.Size();
    b.Stream(3, std::string("/Type /XRef /Size 3 /Root 1 0 R ") + (noTypeField ? "/W [0 2 1]" : "/W [1 2 1]"),
             entries);
    b.StartXref(at);
    MemoryXref xref(b.Data());
    ASSERT_TRUE(xref->IsOk()) << noTypeField;
    EXPECT_EQ(xref->GetOrigin(), PdfXrefTable::Origin::kStream);
    EXPECT_EQ(FetchInt(xref.get(), 2), 77);
    PdfXrefEntry e;
    ASSERT_TRUE(xref->GetEntry(0, &e));
    EXPECT_EQ(e.type, noTypeField ? 1 : 0);
  }
}

TEST(PdfXrefTableTest, CrossReferenceStreamEdgeCases) {
  auto build = [](const std::string& extraEntries, const std::string& dict) {
    PdfFileBuilder b("%PDF-1.5\n");
    b.Object(1, "<< /Type /Catalog >>");
    b.Object(2, "9");
    std::string entries = b.UncompressedEntries(0, 3) + extraEntries;
    b.XrefStream(3, entries, "/Root 1 0 R " + dict);
    return b.Data();
  };
  {
    // A 4-byte offset of 0xFFFFFFFF cannot be a place in the file: the entry is free, nothing overflows.
    MemoryXref xref(build(PdfFileBuilder::Entry(1, 0xFFFFFFFFu, 0), "/Size 4"));
    ASSERT_TRUE(xref->IsOk());
    PdfXrefEntry e;
    ASSERT_TRUE(xref->GetEntry(3, &e));
    EXPECT_EQ(e.type, 0);
    EXPECT_EQ(FetchInt(xref.get(), 3), -1);
    EXPECT_EQ(FetchInt(xref.get(), 2), 9);
  }
  {
    // Index pairs are read in order; a huge Size and a range at two billion keep the table small.
    PdfFileBuilder b("%PDF-1.5\n");
    b.Object(1, "<< /Type /Catalog >>");
    b.Object(2, "9");
    std::string entries = b.UncompressedEntries(0, 3) + PdfFileBuilder::Entry(1, 15, 0);
    b.XrefStream(3, entries, "/Root 1 0 R /Size 2000000000 /Index [0 3 2000000000 1]");
    MemoryXref xref(b.Data());
    ASSERT_TRUE(xref->IsOk());
    EXPECT_EQ(FetchInt(xref.get(), 2), 9);
    EXPECT_EQ(xref->CountObjectsInUse(), 2);
  }
  {
    // An entry type above 2 fails the section; so does data that end early.
    MemoryXref bad(build(PdfFileBuilder::Entry(3, 0, 0), "/Size 4"));
    EXPECT_FALSE(bad->IsOk());
    MemoryXref shortData(build("", "/Size 5"));
    EXPECT_FALSE(shortData->IsOk());
  }
  {
    // A stream section naming itself as Prev ends the chain.
    PdfFileBuilder b("%PDF-1.5\n");
    b.Object(1, "<< /Type /Catalog >>");
    const int64_t at = b.Size();
    b.XrefStream(3, b.UncompressedEntries(0, 2), "/Size 2 /Root 1 0 R /Prev " + std::to_string(at));
    MemoryXref xref(b.Data());
    EXPECT_TRUE(xref->IsOk());
  }
}

// A file whose objects 10 and 11 live in object stream 5 and object 12 in object stream 6.
std::string ObjectStreamFile(const std::string& n5 = "2", bool objectStreamInObjectStream = false) {
  PdfFileBuilder b("%PDF-1.5\n");
  b.Object(1, "<< /Type /Catalog /Pages 10 0 R >>");
  int first5, first6;
  std::string data5 = ObjectStreamData({{10, "<< /Type /Pages /Count 0 /Kids [] >>"}, {11, "(eleven)"}}, &first5);
  std::string data6 = ObjectStreamData({{12, "[1 2 11 0 R]"}}, &first6);
  b.Stream(5, "/Type /ObjStm /N " + n5 + " /First " + std::to_string(first5), data5);
  b.Stream(6, "/Type /ObjStm /N 1 /First " + std::to_string(first6), data6);
  std::string entries = b.UncompressedEntries(0, 10) + PdfFileBuilder::Entry(2, 5, 0) +
                        PdfFileBuilder::Entry(2, 5, 1) + PdfFileBuilder::Entry(2, 6, 0) +
                        PdfFileBuilder::Entry(2, objectStreamInObjectStream ? 12 : 5, 0);
  b.XrefStream(20, entries, "/Size 14 /Root 1 0 R /Index [0 14]");
  return b.Data();
}

TEST(PdfXrefTableTest, FetchesFromObjectStreams) {
  MemoryXref xref(ObjectStreamFile());
  ASSERT_TRUE(xref->IsOk());
  // Alternating between two object streams gives the right object each time.
  for (int round = 0; round < 3; ++round) {
    PdfValue eleven, twelve;
    xref->Fetch(11, 0, &eleven, 0);
    ASSERT_TRUE(eleven.IsString());
    EXPECT_EQ(std::string(eleven.GetString()->GetData()), "eleven");
    xref->Fetch(12, 0, &twelve, 0);
    ASSERT_TRUE(twelve.IsArray());
    PdfValue resolved;
    twelve.GetArray()->Get(2, &resolved);  // a reference inside an object stream resolves through the table
    EXPECT_TRUE(resolved.IsString());
  }
  // The generation is not compared for compressed objects; the index must name the object, though.
  PdfValue v;
  EXPECT_TRUE(xref->Fetch(11, 3, &v, 0)->IsString());
  EXPECT_TRUE(xref->Fetch(13, 0, &v, 0)->IsNull()) << "entry 13 points at index 0 of stream 5, which is object 10";
}

TEST(PdfXrefTableTest, BrokenObjectStreamsGiveNull) {
  {
    // Object 13's object stream is object 12, which is itself compressed.
    MemoryXref xref(ObjectStreamFile("2", true));
    PdfValue v;
    EXPECT_TRUE(xref->Fetch(13, 0, &v, 0)->IsNull());
  }
  {
    // N one above the limit is refused.
    MemoryXref xref(ObjectStreamFile("1000001"));
    PdfValue v;
    EXPECT_TRUE(xref->Fetch(11, 0, &v, 0)->IsNull());
    MemoryXref within(ObjectStreamFile("1000000"));
    EXPECT_TRUE(within->Fetch(11, 0, &v, 0)->IsNull()) << "N says more pairs than the header holds";
    MemoryXref exact(ObjectStreamFile("2"));
    EXPECT_TRUE(exact->Fetch(11, 0, &v, 0)->IsString());
  }
  {
    // An object stream whose N is stored inside itself: the nested fetch finds it being built and gives null.
    PdfFileBuilder b("%PDF-1.5\n");
    b.Object(1, "<< /Type /Catalog >>");
    int first;
    std::string data = ObjectStreamData({{7, "1"}, {8, "(x)"}}, &first);
    b.Stream(5, "/Type /ObjStm /N 7 0 R /First " + std::to_string(first), data);
    std::string entries = b.UncompressedEntries(0, 7) + PdfFileBuilder::Entry(2, 5, 0) + PdfFileBuilder::Entry(2, 5, 1);
    b.XrefStream(9, entries, "/Size 9 /Root 1 0 R");
    MemoryXref xref(b.Data());
    ASSERT_TRUE(xref->IsOk());
    PdfValue v;
    EXPECT_TRUE(xref->Fetch(8, 0, &v, 0)->IsNull());
  }
  {
    // A Length that refers to its own object ends; the data are then those up to endstream.
    PdfFileBuilder b;
    b.Object(1, "<< /Type /Catalog >>");
    b.Object(2, "<< /Length 2 0 R >>\nstream\nabc\nendstream");
    b.ClassicXref("/Root 1 0 R");
    MemoryXref xref(b.Data());
    PdfValue v;
    xref->Fetch(2, 0, &v, 0);
    EXPECT_EQ(StreamText(&v), "abc");
  }
}

TEST(PdfXrefTableTest, ObjectStreamOffsetsCountFromFirst) {
  // The first object starts four bytes after First.
  PdfFileBuilder b("%PDF-1.5\n");
  b.Object(1, "<< /Type /Catalog >>");
  std::string header = "7 4 8 12 ";
  std::string body = "    1234567 (eight) ";
  b.Stream(5, "/Type /ObjStm /N 2 /First " + std::to_string(header.size()), header + body);
  std::string entries = b.UncompressedEntries(0, 7) + PdfFileBuilder::Entry(2, 5, 0) + PdfFileBuilder::Entry(2, 5, 1);
  b.XrefStream(9, entries, "/Size 9 /Root 1 0 R");
  MemoryXref xref(b.Data());
  EXPECT_EQ(FetchInt(xref.get(), 7), 1234567);
  PdfValue v;
  EXPECT_TRUE(xref->Fetch(8, 0, &v, 0)->IsString());
}

TEST(PdfXrefTableTest, HybridFileTakesCompressedEntriesFromXRefStm) {
  PdfFileBuilder b("%PDF-1.5\n");
  b.Object(1, "<< /Type /Catalog >>");
  int first;
  std::string data = ObjectStreamData({{3, "333"}}, &first);
  b.Stream(2, "/Type /ObjStm /N 1 /First " + std::to_string(first), data);
  const int64_t stm = b.XrefStream(4, PdfFileBuilder::Entry(2, 2, 0), "/Size 4 /Index [3 1]", false);
  // The classic section leaves object 3 out.
  b.ClassicSection(0, 3, "/Size 5 /Root 1 0 R /XRefStm " + std::to_string(stm));
  MemoryXref xref(b.Data());
  ASSERT_TRUE(xref->IsOk());
  EXPECT_EQ(xref->GetOrigin(), PdfXrefTable::Origin::kClassic);
  EXPECT_EQ(FetchInt(xref.get(), 3), 333);
}

TEST(PdfXrefTableTest, RebuildFindsObjectsTrailersAndStreamEnds) {
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  b.Object(2, "10");
  b.Object(2, "11", 1);  // higher generation wins
  b.Object(3, "30");
  b.Object(3, "31");  // equal generation: the later one wins
  // Length 3 is wrong: after a rebuild the data run to the line where endstream begins.
  b.Object(4, "<< /Length 3 >>\nstream\nabcdef\nendstream");
  b.Raw("2000000000 0 obj\n99\nendobj\n");
  b.ClassicXref("/Root 1 0 R", false);
  b.StartXref(12345);  // wrong
  MemoryXref xref(b.Data(), true);
  ASSERT_TRUE(xref->IsOk());
  EXPECT_EQ(xref->GetOrigin(), PdfXrefTable::Origin::kRebuilt);
  EXPECT_EQ(xref->GetRootRef().num, 1);
  EXPECT_EQ(FetchInt(xref.get(), 2, 1), 11);
  EXPECT_EQ(FetchInt(xref.get(), 3), 31);
  PdfValue stream;
  xref->Fetch(4, 0, &stream, 0);
  EXPECT_EQ(StreamText(&stream), "abcdef\n");
  EXPECT_EQ(xref->GetMaxObjectNumber(), 4) << "object numbers beyond the limit are ignored";
  int32_t end = 0;
  EXPECT_TRUE(xref->FindStreamEnd(static_cast<int32_t>(b.Offset(4)), &end));
  EXPECT_EQ(b.Data().compare(static_cast<size_t>(end), 9, "endstream"), 0);
  EXPECT_FALSE(xref->FindStreamEnd(end + 1, &end));
  xref->Validate();
}

// Streams whose Length is missing, not an integer or wrong, in a file whose table needs no rebuild: the data
// run to the keyword endstream (the end of line before it is not data), as a rebuilt table would give them.
TEST(PdfXrefTableTest, WrongLengthsAreRepairedBySearchingForEndstream) {
  struct Case {
    const char* dict;
    const char* data;
    const char* expected;
  };
  const Case cases[] = {
      {"/Length 0", "0123456789abcdef", "0123456789abcdef"},        // a length of 0 for real data
      {"", "no length at all", "no length at all"},                  // missing
      {"/Length /Three", "a name for a length", "a name for a length"},
      {"/Length 99 0 R", "a reference to nothing", "a reference to nothing"},
      {"/Length 5000", "longer than the data", "longer than the data"},
      {"/Length 4", "four", "four"},                                  // right: unchanged
      {"/Length 4", "fourteen\r\nand more", "fourteen\r\nand more"},  // too short
  };
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  int num = 2;
  for (const Case& c : cases) {
    b.Object(num++, std::string("<< ") + c.dict + " >>\nstream\r\n" + c.data + "\r\nendstream");
  }
  // A stream with no endstream anywhere after it keeps the old allowance and reads to the file's end.
  b.Object(num, "<< >>\nstream\nlast");
  b.ClassicXref("/Root 1 0 R");
  MemoryXref xref(b.Data());
  ASSERT_TRUE(xref->IsOk());
  EXPECT_EQ(xref->GetOrigin(), PdfXrefTable::Origin::kClassic);
  for (int i = 0; i < static_cast<int>(sizeof cases / sizeof cases[0]); ++i) {
    PdfValue stream;
    xref->Fetch(i + 2, 0, &stream, 0);
    EXPECT_EQ(StreamText(&stream), cases[i].expected) << cases[i].dict;
  }
  PdfValue last;
  xref->Fetch(num, 0, &last, 0);
  EXPECT_FALSE(last.IsStream());
  xref->Validate();
}

TEST(PdfXrefTableTest, RebuildIndexesObjectStreamsAndFindsTheCatalog) {
  // A cross-reference stream file whose startxref is wrong: its trailer is the stream's dictionary, and the
  // compressed objects come from the object streams.
  std::string data = ObjectStreamFile();
  const size_t startxref = data.rfind("startxref\n");
  ASSERT_NE(startxref, std::string::npos);
  data[startxref + 10] = '9';
  MemoryXref broken(data);
  EXPECT_FALSE(broken->IsOk()) << "the document retries with a rebuild";
  MemoryXref xref(data, true);
  ASSERT_TRUE(xref->IsOk());
  EXPECT_EQ(xref->GetOrigin(), PdfXrefTable::Origin::kRebuilt);
  EXPECT_EQ(xref->GetRootRef().num, 1);
  PdfValue v;
  EXPECT_TRUE(xref->Fetch(11, 0, &v, 0)->IsString());
  EXPECT_TRUE(xref->Fetch(12, 0, &v, 0)->IsArray());

  // With no trailer left at all, the catalog is found among the objects.
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.Object(2, "<< /Type /Catalog /Pages 1 0 R >>");
  MemoryXref cut(b.Data(), true);
  ASSERT_TRUE(cut->IsOk());
  EXPECT_EQ(cut->GetRootRef().num, 2);
  PdfValue root;
  EXPECT_TRUE(cut->GetTrailer()->Lookup("Root", &root, 0)->IsDictionary());
}

TEST(PdfXrefTableTest, RebuildWithoutCatalogOrTrailerFails) {
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Pages >>");
  MemoryXref xref(b.Data(), true);
  EXPECT_FALSE(xref->IsOk());
  EXPECT_EQ(xref->GetErrorCode(), 3);
}

TEST(PdfXrefTableTest, SetEncryptionKeepsAtMost32KeyBytes) {
  MemoryXref xref(pdftest::SimpleDocument());
  uint8_t key[40];
  for (int i = 0; i < 40; ++i) key[i] = static_cast<uint8_t>(i);
  EXPECT_FALSE(xref->IsEncrypted());
  xref->SetEncryption(-4, true, key, 40, 5, PdfCryptAlgorithm::kAes256, nullptr, nullptr, nullptr);
  EXPECT_TRUE(xref->IsEncrypted());
  EXPECT_EQ(xref->GetKeyLength(), 32);
  EXPECT_EQ(xref->GetFileKey()[31], 31);
  EXPECT_EQ(xref->GetCryptAlgorithm(), PdfCryptAlgorithm::kAes256);
  EXPECT_EQ(xref->GetPermissions(), -4);
}

TEST(PdfXrefEntryMapTest, GrowsAndFindsKeys) {
  PdfXrefEntryMap map;
  for (int32_t k = 0; k < 5000; k += 3) map.Insert(k)->offset = k * 2;
  EXPECT_EQ(map.GetCount(), 1667);
  for (int32_t k = 0; k < 5000; ++k) {
    PdfXrefEntry* e = map.Find(k);
    if (k % 3 == 0) {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->offset, k * 2);
    } else {
      EXPECT_EQ(e, nullptr);
    }
  }
  EXPECT_FALSE(map.Add(3));
  EXPECT_TRUE(map.Add(4));
  map.Clear();
  EXPECT_EQ(map.Find(3), nullptr);
}

}  // namespace
