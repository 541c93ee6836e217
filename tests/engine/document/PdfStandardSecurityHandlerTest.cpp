// The standard security handler: which encryption dictionaries (built by hand) are supported, the
// key-length rules, the identity filter, and authentication with the passwords of files encrypted by qpdf,
// whose dictionaries the engine's parser reads.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SecurityTestSupport.h"
#include "SyntaxTestSupport.h"
#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfStandardSecurityHandler.h"
#include "engine/document/PdfValue.h"

using securitytest::ToHex;

namespace {

// Each of these helpers default-constructs a PdfValue and calls the matching Init method, so test
// dictionaries can be written inline as nested calls.
PdfValue Int(int32_t i) {
  PdfValue v;
  v.InitInt(i);
  return v;
}

PdfValue Name(const char* name) {
  PdfValue v;
  v.InitName(name);
  return v;
}

PdfValue Bool(bool b) {
  PdfValue v;
  v.InitBool(b);
  return v;
}

// The length is passed explicitly, so the bytes are not read as a C string and may hold any value,
// including zero.
PdfValue String(const std::vector<uint8_t>& bytes) {
  PdfValue v;
  v.InitString(new ByteString(reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size())));
  return v;
}

// Text goes through securitytest::Bytes first, so both overloads end in the same InitString call.
PdfValue String(const std::string& text) { return String(securitytest::Bytes(text)); }

// The cast gives the null a definite pointer type for InitDictionary; these dictionaries have no
// cross-reference table behind them.
PdfValue NewDictionary() {
  PdfValue v;
  v.InitDictionary(static_cast<PdfXrefTable*>(nullptr));
  return v;
}

// The key is duplicated with DuplicateCString before Add, and value is a by-value parameter, so
// Add receives the address of this local copy.
void Put(PdfValue& dict, const char* key, PdfValue value) { dict.GetDictionary()->Add(DuplicateCString(key), &value); }

// << /StdCF << /CFM method /Length length >> >>, each entry left out when null or negative.
PdfValue CryptFilters(const char* method, int32_t length) {
  PdfValue filter = NewDictionary();
  if (method) Put(filter, "CFM", Name(method));
  if (length >= 0) Put(filter, "Length", Int(length));
  PdfValue filters = NewDictionary();
  // streamFilter and stringFilter default to the name StdCF, so unless a case renames them, both
  // StmF and StrF point at this entry.
  Put(filters, "StdCF", std::move(filter));
  return filters;
}

// The trailer's ID array [<id> <id>].
PdfValue IdArray(const std::vector<uint8_t>& id) {
  PdfValue array;
  array.InitArray(nullptr);
  PdfValue first = String(id), second = String(id);
  array.GetArray()->Add(&first);
  array.GetArray()->Add(&second);
  return array;
}

// What goes into an encryption dictionary; keys of -1 or null are left out.
struct DictionarySpec {
  const char* filter = "Standard";
  // With every default kept, Dictionary({}) describes V 2, R 3, no Length, 32-byte O and U, no
  // crypt filters and no EncryptMetadata.
  int32_t v = 2;
  int32_t r = 3;
  int32_t length = -1;
  int32_t keySize = 32;  // O and U; OE and UE are added for R 5 and 6
  const char* method = nullptr;  // the StdCF crypt filter's CFM; null: no CF at all
  int32_t filterLength = -1;
  const char* streamFilter = "StdCF";
  const char* stringFilter = "StdCF";
  int encryptMetadata = -1;  // -1 absent, else the boolean
};

PdfValue Dictionary(const DictionarySpec& s) {
  PdfValue dict = NewDictionary();
  if (s.filter) Put(dict, "Filter", Name(s.filter));
  Put(dict, "V", Int(s.v));
  Put(dict, "R", Int(s.r));
  // P is fixed at -4, which the key-length test reads back through GetPermissions for every
  // accepted case.
  Put(dict, "P", Int(-4));
  if (s.length >= 0) Put(dict, "Length", Int(s.length));
  Put(dict, "O", String(std::vector<uint8_t>(static_cast<size_t>(s.keySize), 1)));
  Put(dict, "U", String(std::vector<uint8_t>(static_cast<size_t>(s.keySize), 2)));
  // OE and UE are always 32 bytes here, whatever keySize says; only O and U change length.
  if (s.r >= 5) {
    Put(dict, "OE", String(std::vector<uint8_t>(32, 3)));
    Put(dict, "UE", String(std::vector<uint8_t>(32, 4)));
  }
  // CF, StmF and StrF are written only together with a method, which is how the "without crypt
  // filters" cases are built.
  if (s.method) {
    Put(dict, "CF", CryptFilters(s.method, s.filterLength));
    if (s.streamFilter) Put(dict, "StmF", Name(s.streamFilter));
    if (s.stringFilter) Put(dict, "StrF", Name(s.stringFilter));
  }
  if (s.encryptMetadata >= 0) Put(dict, "EncryptMetadata", Bool(s.encryptMetadata != 0));
  return dict;
}

// The first constructor argument is always null in these tests; id defaults to null for cases that
// need no trailer ID.
std::unique_ptr<PdfStandardSecurityHandler> Handler(const PdfValue& dict, const PdfValue* id = nullptr) {
  return std::make_unique<PdfStandardSecurityHandler>(nullptr, &dict, id);
}

}  // namespace

TEST(PdfStandardSecurityHandlerTest, FactoryAcceptsOnlyTheStandardFilter) {
  // Create returns a raw pointer, so the lambda wraps it in a unique_ptr and any handler it makes
  // is freed after the comparison.
  auto create = [](const PdfValue& dict) {
    return std::unique_ptr<PdfSecurityHandler>(PdfSecurityHandler::Create(nullptr, &dict, nullptr));
  };
  EXPECT_NE(create(Dictionary({})), nullptr);
  DictionarySpec other;
  other.filter = "Adobe.PubSec";
  EXPECT_EQ(create(Dictionary(other)), nullptr);
  DictionarySpec none;
  none.filter = nullptr;
  EXPECT_EQ(create(Dictionary(none)), nullptr);
  PdfValue asString = Dictionary(none);
  // Filter holds the right text but as a string, not a name, and Create still returns null.
  Put(asString, "Filter", String(std::string("Standard")));
  EXPECT_EQ(create(asString), nullptr);
  // A value that is not a dictionary at all, and a null pointer on the next line, are both
  // refused.
  EXPECT_EQ(create(Int(3)), nullptr);
  EXPECT_EQ(PdfSecurityHandler::Create(nullptr, nullptr, nullptr), nullptr);
}

// Which dictionaries are understood, and the version, revision, cipher and key length they end up with.
TEST(PdfStandardSecurityHandlerTest, SupportedDictionariesAndKeyLengths) {
  // The version, revision, algorithm and keyLength columns are checked only when ok is true; on
  // failing rows they are never read.
  struct Case {
    const char* what;
    DictionarySpec described;
    bool ok;
    int32_t version, revision;
    PdfCryptAlgorithm algorithm;
    int32_t keyLength;
  };
  using A = PdfCryptAlgorithm;
  // A length of -1 leaves out the dictionary's Length, and a filterLength of -1 leaves out the
  // crypt filter's own Length.
  auto described = [](int32_t v, int32_t r, int32_t length, const char* method = nullptr, int32_t filterLength = -1,
                 int32_t keySize = 32) {
    DictionarySpec s;
    s.v = v;
    s.r = r;
    s.length = length;
    s.method = method;
    s.filterLength = filterLength;
    s.keySize = keySize;
    return s;
  };
  // Expected key lengths are in bytes: Length 56 expects 7 and 128 expects 16, while R 2 expects 5
  // whatever Length says; a filter Length of 16 or 128 both expect 16.
  const Case cases[] = {
      {"40-bit RC4, no Length", described(1, 2, -1), true, 1, 2, A::kRc4, 5},
      {"R 2 ignores Length", described(1, 2, 128), true, 1, 2, A::kRc4, 5},
      {"128-bit RC4", described(2, 3, 128), true, 2, 3, A::kRc4, 16},
      {"56-bit RC4", described(2, 3, 56), true, 2, 3, A::kRc4, 7},
      {"Length above 128 bits", described(2, 3, 256), true, 2, 3, A::kRc4, 16},
      {"Length below 8 bits", described(2, 3, 7), false, 2, 3, A::kRc4, 0},
      {"Length 0", described(2, 3, 0), false, 2, 3, A::kRc4, 0},
      {"V2 crypt filter", described(4, 4, 128, "V2", 16), true, 2, 3, A::kRc4, 16},
      {"V2 crypt filter Length 0", described(4, 4, 128, "V2", 0), false, 2, 3, A::kRc4, 0},
      {"AESV2", described(4, 4, 128, "AESV2", 16), true, 2, 3, A::kAes128, 16},
      {"AESV2 Length in bits", described(4, 4, 128, "AESV2", 128), true, 2, 3, A::kAes128, 16},
      {"AESV2 without its own Length", described(4, 4, 128, "AESV2"), true, 2, 3, A::kAes128, 16},
      {"unknown crypt method", described(4, 4, 128, "None", 16), false, 4, 4, A::kRc4, 16},
      {"V 4 without crypt filters", described(4, 4, 128), false, 4, 4, A::kRc4, 16},
      {"AESV3 in R 4 with 32-byte keys", described(4, 4, 256, "AESV3", 32), false, 5, 5, A::kAes256, 32},
      {"AESV3", described(5, 5, 256, "AESV3", 32, 48), true, 5, 5, A::kAes256, 32},
      {"AESV3 Length in bits", described(5, 5, 256, "AESV3", 256, 48), true, 5, 5, A::kAes256, 32},
      {"AESV3 with a short Length", described(5, 5, 256, "AESV3", 16, 48), true, 5, 5, A::kAes256, 32},
      {"AESV3 without any Length", described(5, 5, -1, "AESV3", -1, 48), true, 5, 5, A::kAes256, 32},
      {"V 5 without crypt filters", described(5, 5, 128, nullptr, -1, 48), true, 5, 5, A::kRc4, 16},
      {"R 5 with 32-byte keys", described(5, 5, 256, "AESV3", 32, 32), false, 0, 0, A::kRc4, 0},
      {"revision 6", described(5, 6, 256, "AESV3", 32, 48), false, 5, 6, A::kRc4, 32},
      {"V 3", described(3, 3, 128), false, 3, 3, A::kRc4, 16},
      {"R 1", described(1, 1, 40), false, 1, 1, A::kRc4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PdfValue dict = Dictionary(c.described);
    auto handler = Handler(dict);
    EXPECT_EQ(handler->IsOk(), c.ok);
    // No row names the Identity filter, so none of them may report plaintext, whether accepted or
    // refused.
    EXPECT_FALSE(handler->IsPlaintext());
    if (!c.ok) {
      // A refused dictionary must also refuse authorization, even with null credentials.
      EXPECT_FALSE(handler->Authorize(nullptr));
      continue;
    }
    EXPECT_EQ(handler->GetEncryptionVersion(), c.version);
    EXPECT_EQ(handler->GetRevision(), c.revision);
    EXPECT_EQ(handler->GetCryptAlgorithm(), c.algorithm);
    EXPECT_EQ(handler->GetFileKeyLength(), c.keyLength);
    EXPECT_EQ(handler->GetPermissions(), -4);
    // O and U must come back at the length the spec gave them, 32 or 48 bytes.
    EXPECT_EQ(handler->GetOwnerKey()->GetLength(), c.described.keySize);
    EXPECT_EQ(handler->GetUserKey()->GetLength(), c.described.keySize);
  }
}

TEST(PdfStandardSecurityHandlerTest, CryptFilterNamesMustAgree) {
  DictionarySpec s;
  s.v = 4;
  s.r = 4;
  s.length = 128;
  s.method = "AESV2";
  s.filterLength = 16;
  // StmF still names StdCF while StrF names Identity; with the two disagreeing, the handler must
  // refuse.
  s.stringFilter = "Identity";
  EXPECT_FALSE(Handler(Dictionary(s))->IsOk());
  // Leaving StrF out fails too, even though StmF still names a filter that is present in CF.
  s.stringFilter = nullptr;
  EXPECT_FALSE(Handler(Dictionary(s))->IsOk());
  // The named crypt filter missing from CF.
  s.stringFilter = s.streamFilter = "Other";
  EXPECT_FALSE(Handler(Dictionary(s))->IsOk());
}

// Identity for strings and streams: the document is read as it stands, and no password is ever checked.
TEST(PdfStandardSecurityHandlerTest, IdentityFilterIsPlaintext) {
  DictionarySpec s;
  s.v = 4;
  s.r = 4;
  s.method = "AESV2";
  // No Length and no filter Length are given; with both filters Identity, the handler reports
  // plaintext regardless.
  s.streamFilter = s.stringFilter = "Identity";
  auto handler = Handler(Dictionary(s));
  EXPECT_TRUE(handler->IsPlaintext());
  // A plaintext handler reports -1 for both version and revision.
  EXPECT_EQ(handler->GetEncryptionVersion(), -1);
  EXPECT_EQ(handler->GetRevision(), -1);
  EXPECT_FALSE(handler->Authenticate(nullptr, nullptr));
}

TEST(PdfStandardSecurityHandlerTest, EncryptMetadataAndFileId) {
  DictionarySpec s;
  s.v = 4;
  s.r = 4;
  s.method = "V2";
  s.filterLength = 16;
  // 0 writes EncryptMetadata as the boolean false; -1 would leave the entry out.
  s.encryptMetadata = 0;
  // Both array elements hold the same four bytes, and GetFileId must return exactly those bytes.
  PdfValue id = IdArray({0xde, 0xad, 0xbe, 0xef});
  auto handler = Handler(Dictionary(s), &id);
  ASSERT_TRUE(handler->IsOk());
  EXPECT_FALSE(handler->GetEncryptMetadata());
  EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(handler->GetFileId()->GetData()), 4), "deadbeef");
  // An ID that is not an array of strings gives an empty identifier; revision 5 uses none.
  PdfValue notArray = Int(5);
  EXPECT_EQ(Handler(Dictionary({}), &notArray)->GetFileId()->GetLength(), 0);
  // Without an EncryptMetadata entry, the handler reports that metadata is encrypted.
  EXPECT_TRUE(Handler(Dictionary({}))->GetEncryptMetadata());
}

namespace {

struct FixtureConfig {
  const char* name;
  // args is handed to MakeQpdfEncrypted together with both passwords for each fixture.
  const char* args;  // qpdf's key size and options
  PdfCryptAlgorithm algorithm;
};

// A fixture name also becomes its output file name; the 256-bit entry without --force-R5 is the
// one the test expects to come back as revision 6.
const FixtureConfig kFixtures[] = {
    {"rc4-40", "40", PdfCryptAlgorithm::kRc4},
    {"rc4-128", "128 --use-aes=n", PdfCryptAlgorithm::kRc4},
    {"aes-128", "128 --use-aes=y", PdfCryptAlgorithm::kAes128},
    {"aes-128-clear", "128 --use-aes=y --cleartext-metadata", PdfCryptAlgorithm::kAes128},
    {"rc4-128-clear", "128 --use-aes=n --cleartext-metadata", PdfCryptAlgorithm::kRc4},
    {"aes-256-r5", "256 --force-R5", PdfCryptAlgorithm::kAes256},
    {"aes-256-r6", "256", PdfCryptAlgorithm::kAes256},
};

// The fixture's encryption dictionary and trailer ID as the engine's parser reads them from qpdf's output.
struct ParsedFixture {
  PdfValue dict;
  PdfValue id;
};

// A failed ASSERT inside this void helper returns only from the helper, and the calling test
// continues with whatever was parsed.
void ParseFixture(const securitytest::QpdfEncrypted& e, ParsedFixture* out) {
  syntaxtest::ParserOver(e.encryptText, false)->ReadValue(&out->dict);
  PdfValue trailer;
  syntaxtest::ParserOver(e.trailerText, false)->ReadValue(&trailer);
  ASSERT_TRUE(out->dict.IsDictionary());
  ASSERT_TRUE(trailer.IsDictionary());
  trailer.GetDictionary()->Lookup("ID", &out->id, 0);
}

}  // namespace

// Authentication against qpdf's own file keys: owner and user passwords, wrong ones, revision 6 refused.
TEST(PdfStandardSecurityHandlerTest, AuthenticatesQpdfEncryptedFiles) {
  // A missing qpdf makes the test fail instead of being skipped silently.
  if (!testsupport::HaveProgram("qpdf")) GTEST_FAIL() << "no qpdf";
  testsupport::ScratchDir dir;
  // wrong differs from the user password by a single trailing space.
  ByteString owner("owner pw"), user("user pw"), wrong("user pw "), empty("");
  for (const FixtureConfig& c : kFixtures) {
    SCOPED_TRACE(c.name);
    securitytest::QpdfEncrypted e = securitytest::MakeQpdfEncrypted(
        dir, securitytest::CorpusPlainFile(), std::string(c.name) + ".pdf", "user pw", "owner pw", c.args);
    ASSERT_TRUE(e.ok);
    ParsedFixture f;
    ParseFixture(e, &f);
    const PdfValue &dict = f.dict, &id = f.id;
    auto handler = Handler(dict, &id);
    // Revision 6 must be refused outright, and even the correct passwords must not authenticate.
    if (e.r == 6) {
      EXPECT_FALSE(handler->IsOk());
      EXPECT_FALSE(handler->Authenticate(&owner, &user));
      continue;
    }
    ASSERT_TRUE(handler->IsOk());
    EXPECT_EQ(handler->GetCryptAlgorithm(), c.algorithm);
    // The key length must match qpdf's file key first, since the byte comparison below reads that
    // many bytes from GetFileKey.
    ASSERT_EQ(static_cast<size_t>(handler->GetFileKeyLength()), e.fileKey.size());

    struct Attempt {
      const ByteString* owner;
      const ByteString* user;
      bool accepted;
      bool asOwner;
    } attempts[] = {
        {&owner, nullptr, true, true},   {nullptr, &user, true, false}, {&owner, &user, true, true},
        // A user password offered as owner password only: not the owner's, and no user password given.
        {&user, &user, true, false},     {&user, nullptr, false, false},
        {&wrong, &wrong, false, false}, {nullptr, nullptr, false, false}, {nullptr, &empty, false, false},
    };
    for (const Attempt& a : attempts) {
      // Each attempt uses a new handler, so a success in an earlier attempt cannot carry over into
      // a later one.
      auto fresh = Handler(dict, &id);
      EXPECT_EQ(fresh->Authenticate(a.owner, a.user), a.accepted)
          << (a.owner ? a.owner->GetData() : "null") << " / " << (a.user ? a.user->GetData() : "null");
      if (!a.accepted) continue;
      EXPECT_EQ(fresh->IsOwnerAuthorized(), a.asOwner);
      // Whichever password succeeded, the derived file key must equal the key qpdf reports.
      EXPECT_EQ(ToHex(fresh->GetFileKey(), e.fileKey.size()), ToHex(e.fileKey));
    }
  }
}

TEST(PdfStandardSecurityHandlerTest, CredentialsAreCopies) {
  auto handler = Handler(Dictionary({}));
  auto* source = new ByteString("secret");
  PdfCredentials* credentials = handler->BuildCredentials(source, nullptr);
  // The source is deleted before the credentials are read, so the check below passes only if the
  // credentials hold their own copy of the text.
  delete source;
  ASSERT_NE(credentials->ownerPassword, nullptr);
  EXPECT_EQ(credentials->ownerPassword->CompareCString("secret"), 0);
  EXPECT_EQ(credentials->userPassword, nullptr);
  handler->FreeCredentials(credentials);
  // PromptCredentials returns null for this handler.
  EXPECT_EQ(handler->PromptCredentials(), nullptr);
}
