// Encrypted documents opened end to end: the document asks the standard security handler, the table hands
// the key to the parser, and every object must read as in the plain copy of the file. Files are encrypted
// by qpdf, which also makes the plain copies.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SecurityTestSupport.h"
#include "SyntaxTestSupport.h"
#include "base/ByteString.h"
#include "engine/document/PdfCatalog.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfXrefTable.h"

namespace {

std::unique_ptr<PdfDocument> Open(const std::string& path, const char* owner, const char* user) {
  std::unique_ptr<ByteString> ownerPassword(owner ? new ByteString(owner) : nullptr);
  std::unique_ptr<ByteString> userPassword(user ? new ByteString(user) : nullptr);
  return std::make_unique<PdfDocument>(new ByteString(path.c_str()), ownerPassword.get(), userPassword.get(), nullptr,
                                       0, nullptr);
}

// Every object of the plain document, fetched from both: streams by their decoded bytes, other objects by
// their text. Metadata that EncryptMetadata false leaves in the clear must read as stored.
void ExpectSameObjects(PdfDocument* encrypted, PdfDocument* plain) {
  ASSERT_EQ(encrypted->GetPageCount(), plain->GetPageCount());
  int compared = 0;
  for (int32_t num = 1; num < plain->GetXref()->GetSize(); ++num) {
    PdfXrefEntry entry;
    if (!plain->GetXref()->GetEntry(num, &entry) || entry.type == 0) continue;
    const int32_t gen = entry.type == 1 ? entry.gen : 0;
    PdfValue mine, theirs;
    encrypted->GetXref()->Fetch(num, gen, &mine, 0);
    plain->GetXref()->Fetch(num, gen, &theirs, 0);
    // The cross-reference stream is the writer's own and numbered differently in the two files.
    if (theirs.IsStream() && theirs.GetStream()->GetDictionary()->IsType("XRef")) continue;
    if (theirs.IsStream()) {
      ASSERT_TRUE(mine.IsStream()) << num;
      EXPECT_EQ(syntaxtest::StreamBytes(mine), syntaxtest::StreamBytes(theirs)) << "object " << num;
    } else {
      EXPECT_EQ(syntaxtest::Render(mine), syntaxtest::Render(theirs)) << "object " << num;
    }
    ++compared;
  }
  EXPECT_GE(compared, 5);
}

}  // namespace

TEST(PdfEncryptedDocumentTest, OpensQpdfEncryptedFilesWithEitherPassword) {
  if (!testsupport::HaveProgram("qpdf")) GTEST_FAIL() << "no qpdf";
  testsupport::ScratchDir dir;
  const std::string pages = securitytest::CorpusPlainFile();
  const std::string xmp = testsupport::SharedDir() + "/corpus/sample-files/020-xmp/output_with_metadata_pymupdf.pdf";
  const struct {
    const std::string& source;
    const char* args;
    const char* options;  // for qpdf's output: object streams or not
  } cases[] = {
      {pages, "40", "--object-streams=disable"},
      {pages, "128 --use-aes=n", "--object-streams=generate"},
      {pages, "128 --use-aes=y", "--object-streams=generate"},
      {pages, "256 --force-R5", "--object-streams=disable"},
      {xmp, "128 --use-aes=y --cleartext-metadata", "--object-streams=disable"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.args) + " " + c.options);
    std::string name = "e";
    name += std::to_string(index++);
    securitytest::QpdfEncrypted e =
        securitytest::MakeQpdfEncrypted(dir, c.source, name + ".pdf", "user", "owner", c.args, c.options);
    ASSERT_TRUE(e.ok);
    const std::string plainPath = dir.File(name + "-plain.pdf");
    // Object streams kept as they are, so that objects keep their numbers.
    ASSERT_EQ(testsupport::RunCommand("qpdf --password=owner --decrypt --object-streams=preserve '" + e.path + "' '" +
                                      plainPath + "'"),
              0);
    std::unique_ptr<PdfDocument> plain = Open(plainPath, nullptr, nullptr);
    ASSERT_TRUE(plain->IsOk());

    std::unique_ptr<PdfDocument> byUser = Open(e.path, nullptr, "user");
    ASSERT_TRUE(byUser->IsOk()) << byUser->GetErrorCode();
    EXPECT_TRUE(byUser->GetXref()->IsEncrypted());
    EXPECT_FALSE(byUser->GetXref()->IsOwnerAuthorized());
    ExpectSameObjects(byUser.get(), plain.get());

    std::unique_ptr<PdfDocument> byOwner = Open(e.path, "owner", nullptr);
    ASSERT_TRUE(byOwner->IsOk()) << byOwner->GetErrorCode();
    EXPECT_TRUE(byOwner->GetXref()->IsOwnerAuthorized());
    ExpectSameObjects(byOwner.get(), plain.get());

    for (auto [owner, user] : {std::pair<const char*, const char*>{"wrong", "wrong"}, {nullptr, nullptr},
                               {"user", nullptr}, {nullptr, "owner "}}) {
      std::unique_ptr<PdfDocument> refused = Open(e.path, owner, user);
      EXPECT_FALSE(refused->IsOk());
      EXPECT_EQ(refused->GetErrorCode(), kPdfOpenEncryptionError);
    }
  }
}

// An empty user password: revisions 2 to 4 open with no password at all, revision 5 only with the empty
// password given; revision 6 is not supported and refuses every password.
TEST(PdfEncryptedDocumentTest, EmptyUserPasswordAndRevision6) {
  if (!testsupport::HaveProgram("qpdf")) GTEST_FAIL() << "no qpdf";
  testsupport::ScratchDir dir;
  const struct {
    const char* args;
    int32_t errorWithoutPassword;
    int32_t errorWithEmptyPassword;
  } cases[] = {
      {"40", kPdfOpenNoError, kPdfOpenNoError},
      {"128 --use-aes=y", kPdfOpenNoError, kPdfOpenNoError},
      {"256 --force-R5", kPdfOpenEncryptionError, kPdfOpenNoError},
      {"256", kPdfOpenEncryptionError, kPdfOpenEncryptionError},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string name = "e";
    name += std::to_string(index++) + ".pdf";
    securitytest::QpdfEncrypted e =
        securitytest::MakeQpdfEncrypted(dir, securitytest::CorpusPlainFile(), name, "", "owner", c.args);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(Open(e.path, nullptr, nullptr)->GetErrorCode(), c.errorWithoutPassword);
    EXPECT_EQ(Open(e.path, nullptr, "")->GetErrorCode(), c.errorWithEmptyPassword);
    EXPECT_EQ(Open(e.path, "owner", nullptr)->GetErrorCode(), c.errorWithEmptyPassword);
  }
}

// The encrypted sample of the shared corpus with the passwords its README lists.
TEST(PdfEncryptedDocumentTest, OfficeSuiteSample) {
  const std::string path = testsupport::SharedDir() +
                           "/corpus/sample-files/005-libreoffice-writer-password/libreoffice-writer-password.pdf";
  std::unique_ptr<PdfDocument> byUser = Open(path, nullptr, "openpassword");
  ASSERT_TRUE(byUser->IsOk()) << byUser->GetErrorCode();
  EXPECT_GE(byUser->GetPageCount(), 1);
  std::unique_ptr<PdfDocument> byOwner = Open(path, "permissionpassword", nullptr);
  ASSERT_TRUE(byOwner->IsOk()) << byOwner->GetErrorCode();
  EXPECT_TRUE(byOwner->GetXref()->IsOwnerAuthorized());
  EXPECT_EQ(byOwner->GetPageCount(), byUser->GetPageCount());
  for (auto [owner, user] : {std::pair<const char*, const char*>{nullptr, nullptr}, {"openpassword", nullptr},
                             {nullptr, "permissionpassword "}, {"x", "y"}}) {
    EXPECT_EQ(Open(path, owner, user)->GetErrorCode(), kPdfOpenEncryptionError);
  }
}
