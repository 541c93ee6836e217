/*
 * Builds and serves the process-wide engine settings object. The constructor fills the glyph-name
 * tables, runs the installed default lines, then reads the first settings file that opens. The
 * object sits in one of a fixed table of slots; the first AddUser creates it and the last
 * ReleaseUser deletes it. SetupBaseFonts records files for the standard fonts and leaves the scan
 * of installed fonts until a lookup needs it. Lookups over the configurable tables hold mainLock_
 * and return strings or FILE handles the caller owns.
 */
#include "engine/document/PdfGlobalSettings.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "base/CheckedAlloc.h"
#include "base/FileHelpers.h"
#include "engine/document/GlyphNameTables.h"
#include "platform/Paths.h"
#include "platform/SystemFonts.h"

namespace {

// Settings files looked for when no name is given: in the home folder, then beside the program.
const char kHomeSettingsFileName[] = ".vellumor-engine.conf";
const char kProgramSettingsFileName[] = "vellumor-engine.conf";

// The 14 standard fonts and the files of their metric-compatible URW base-35 faces.
struct StandardFontFiles {
  const char* name;
  const char* type1File;
  const char* openTypeFile;
};
// Each row's position is the index StandardFontName answers for, and SetupBaseFonts searches the
// rows in this order.
const StandardFontFiles kStandardFontFiles[PdfGlobalSettings::kStandardFontCount] = {
    {"Courier", "NimbusMonoPS-Regular.t1", "NimbusMonoPS-Regular.otf"},
    {"Courier-Bold", "NimbusMonoPS-Bold.t1", "NimbusMonoPS-Bold.otf"},
    {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic.t1", "NimbusMonoPS-BoldItalic.otf"},
    {"Courier-Oblique", "NimbusMonoPS-Italic.t1", "NimbusMonoPS-Italic.otf"},
    {"Helvetica", "NimbusSans-Regular.t1", "NimbusSans-Regular.otf"},
    {"Helvetica-Bold", "NimbusSans-Bold.t1", "NimbusSans-Bold.otf"},
    {"Helvetica-BoldOblique", "NimbusSans-BoldItalic.t1", "NimbusSans-BoldItalic.otf"},
    {"Helvetica-Oblique", "NimbusSans-Italic.t1", "NimbusSans-Italic.otf"},
    {"Symbol", "StandardSymbolsPS.t1", "StandardSymbolsPS.otf"},
    {"Times-Bold", "NimbusRoman-Bold.t1", "NimbusRoman-Bold.otf"},
    {"Times-BoldItalic", "NimbusRoman-BoldItalic.t1", "NimbusRoman-BoldItalic.otf"},
    {"Times-Italic", "NimbusRoman-Italic.t1", "NimbusRoman-Italic.otf"},
    {"Times-Roman", "NimbusRoman-Regular.t1", "NimbusRoman-Regular.otf"},
    {"ZapfDingbats", "D050000L.t1", "D050000L.otf"},
};

// Extensions tried, in order, when a font is looked for by name in the configured font folders.
const char* const kFontFileExtensions[4] = {".pfb", ".pfa", ".ttf", ".otf"};

// The process-wide slots and the user count.
PdfGlobalSettings* gSettingsSlots[PdfGlobalSettings::kSlotCount] = {};
// Index into gSettingsSlots read by Current; SelectSlot keeps it in 0..kSlotCount-1.
int32_t gCurrentSlot = 0;
// Guarded by gUserMutex; the transitions 0 to 1 and 1 to 0 create and delete the current slot's
// object.
int32_t gUserCount = 0;
std::mutex gUserMutex;

std::unique_ptr<ByteString> CopyOf(const ByteString* s) { return std::make_unique<ByteString>(s); }

// A name that may be joined to a folder: not empty, no folder separator, no NUL byte, not "." or "..". Names
// come from documents, and one like "../../dev/zero" must not reach outside the configured folders.
bool IsPlainFileName(const ByteString* name) {
  // Only '/' is checked as a separator; for example "fonts/x" and ".." are refused, while "x.pfb"
  // passes.
  int32_t n = name->GetLength();
  if (n == 0) return false;
  if (std::memchr(name->GetData(), '/', static_cast<size_t>(n)) != nullptr) return false;
  if (std::memchr(name->GetData(), '\0', static_cast<size_t>(n)) != nullptr) return false;
  return name->CompareCString(".") != 0 && name->CompareCString("..") != 0;
}

// Opens the first file of folder/name over the folders of a list, or gives null.
FILE* OpenInFolders(const std::vector<std::unique_ptr<ByteString>>* folders, const ByteString* name) {
  // A null folder list stands for a collection with no configured CMap folders, so that lookup
  // simply finds nothing.
  if (folders == nullptr || !IsPlainFileName(name)) return nullptr;
  for (const std::unique_ptr<ByteString>& folder : *folders) {
    std::unique_ptr<ByteString> path = CopyOf(folder.get());
    JoinPath(path.get(), name->GetData());
    // A folder that joins to an empty path is skipped rather than opened.
    if (path->GetLength() == 0) continue;
    if (FILE* f = OpenFileUtf8(path->GetData(), "r")) return f;
  }
  return nullptr;
}

// Used only to test that a file exists and can be read; the handle is closed at once, so callers
// keep just the path.
bool FileOpens(const char* path) {
  FILE* f = OpenFileUtf8(path, "r");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

}  // namespace

// The hash table deletes its keys itself.
PdfGlobalSettings::StringTable::~StringTable() {
  // Every value is deleted here, before the HashTable base destructor frees the keys.
  HashTableIterator* iter = nullptr;
  ByteString* key = nullptr;
  void* value = nullptr;
  StartIteration(&iter);
  while (Next(&iter, &key, &value)) delete static_cast<ByteString*>(value);
}

// Every settings object is allocated through CheckedAlloc, including those made by
// std::make_unique in AddUser.
void* PdfGlobalSettings::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void PdfGlobalSettings::operator delete(void* p) { CheckedFree(p); }

// Both stay null until the fonts layer installs them, so objects built earlier carry no font
// tables.
void (*PdfGlobalSettings::makeFontTables_)(PdfGlobalSettings* settings) = nullptr;
void (*PdfGlobalSettings::freeFontTables_)(PdfGlobalSettings* settings) = nullptr;

PdfGlobalSettings::PdfGlobalSettings(const char* settingsFileName) {
  // Made in full or not at all; freed again by FreeTables.
  if (makeFontTables_) makeFontTables_(this);
  // The destructor does not run when a constructor throws, so each catch below must call
  // FreeTables itself before rethrowing.
  try {
    // Mac Roman names from the top code down, so a name listed twice keeps its lower code.
    for (int32_t code = 255; code >= 0; --code) {
      if (kMacRomanGlyphNames[code] != nullptr) macRomanCodes_.Add(kMacRomanGlyphNames[code], code);
    }
    // An empty list, so GetSystemFonts returns a non-null list even before SetupBaseFonts is
    // called.
    systemFonts_ = std::make_unique<PdfSystemFontList>();
    for (int32_t i = 0; i < kGlyphListSize; ++i) {
      glyphUnicodes_.Add(kGlyphList[i].name, kGlyphList[i].unicode);
    }

    // What the installed packages provide comes first, so that a settings file can replace or hide it.
    const std::vector<std::string> defaults = platform::DefaultCjkSettingsLines();
    for (size_t i = 0; i < defaults.size(); ++i) {
      // Default lines are numbered from 1, under a label in place of a file name, for error
      // reports.
      ParseSettingsLine(defaults[i].c_str(), "(installed defaults)", static_cast<int32_t>(i + 1));
    }
    // A file that opens ends the search, even if its lines fail. A name that does not open falls
    // through to the home file. AddUser passes "", so it always starts at the home file.
    if (settingsFileName != nullptr && settingsFileName[0] != '\0' && TrySettingsFile(settingsFileName)) return;
    std::unique_ptr<ByteString> home = GetHomeDir();
    JoinPath(home.get(), kHomeSettingsFileName);
    if (home->GetLength() > 0 && TrySettingsFile(home->GetData())) return;
    // Beside the program, when the program's path is known.
    std::string program = platform::ModulePath();
    // With no program path or folder the search ends with no settings file, and only the defaults
    // apply.
    if (program.empty()) return;
    std::unique_ptr<ByteString> folder = GetDirName(program.c_str());
    if (folder->GetLength() == 0) return;
    JoinPath(folder.get(), kProgramSettingsFileName);
    // This is the last candidate, so whether it opened does not matter.
    if (folder->GetLength() > 0) TrySettingsFile(folder->GetData());
  } catch (const std::bad_alloc&) {
    // The platform layer's strings: running out of memory leaves the engine as AllocException.
    FreeTables();
    // bad_alloc from the platform layer is turned into the engine's AllocException, so callers see
    // a single kind of allocation failure.
    throw AllocException();
  } catch (...) {
    FreeTables();
    throw;
  }
}

PdfGlobalSettings::~PdfGlobalSettings() { FreeTables(); }

void PdfGlobalSettings::FreeTables() {
  // The caches release their maps; CMaps and maps still held by fonts live on until their last release.
  if (freeFontTables_) freeFontTables_(this);
  systemFonts_.reset();
}

bool PdfGlobalSettings::TrySettingsFile(const char* path) {
  FILE* f = OpenFileUtf8(path, "r");
  if (f == nullptr) return false;
  // Closes the file even when ReadSettingsFile throws.
  std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);
  ReadSettingsFile(path, f);
  return true;
}

// ---- The process-wide object ------------------------------------------------------------------------------

PdfGlobalSettings* PdfGlobalSettings::Current() { return gSettingsSlots[gCurrentSlot]; }

void PdfGlobalSettings::SelectSlot(int32_t index) {
  if (index >= 0 && index < kSlotCount) gCurrentSlot = index;
}

void PdfGlobalSettings::AddUser() {
  std::lock_guard<std::mutex> guard(gUserMutex);
  if (gUserCount == 0) {
    // The new object is built before the slot's old object is deleted. If construction throws, the
    // slot and gUserCount are left as they were.
    auto settings = std::make_unique<PdfGlobalSettings>("");
    settings->SetupBaseFonts(nullptr);
    delete gSettingsSlots[gCurrentSlot];
    gSettingsSlots[gCurrentSlot] = settings.release();
  }
  ++gUserCount;
}

void PdfGlobalSettings::ReleaseUser() {
  std::lock_guard<std::mutex> guard(gUserMutex);
  // The count never goes below zero, but a release at zero still deletes and clears the current
  // slot.
  if (gUserCount > 0) --gUserCount;
  if (gUserCount == 0) {
    delete gSettingsSlots[gCurrentSlot];
    gSettingsSlots[gCurrentSlot] = nullptr;
  }
}

int32_t PdfGlobalSettings::GetUserCount() {
  std::lock_guard<std::mutex> guard(gUserMutex);
  return gUserCount;
}

const char* PdfGlobalSettings::StandardFontName(int32_t index) {
  return (index >= 0 && index < kStandardFontCount) ? kStandardFontFiles[index].name : nullptr;
}

// ---- Set-up -----------------------------------------------------------------------------------------------

void PdfGlobalSettings::SetupBaseFonts(const char* directory) {
  std::vector<std::string> folders;
  try {
    folders = platform::StandardFontFolders();
  } catch (const std::bad_alloc&) {
    throw AllocException();
  }
  // For example, Courier with directory "/opt/f" tries /opt/f/NimbusMonoPS-Regular.t1, then in
  // each standard folder the .t1 file before the .otf file; the first that opens is kept.
  for (const StandardFontFiles& row : kStandardFontFiles) {
    {
      // The lock covers only this check, because AddFontFile below takes mainLock_ itself.
      platform::CriticalSectionLock lock(&mainLock_);
      if (fontFiles_.LookupCString(row.name) != nullptr) continue;  // named by the settings file
    }
    std::unique_ptr<ByteString> found;
    auto tryFile = [&found](const char* folder, const char* file) {
      if (found) return;
      auto path = std::make_unique<ByteString>(folder);
      JoinPath(path.get(), file);
      if (path->GetLength() > 0 && FileOpens(path->GetData())) found = std::move(path);
    };
    if (directory != nullptr && directory[0] != '\0') tryFile(directory, row.type1File);
    for (const std::string& folder : folders) {
      tryFile(folder.c_str(), row.type1File);
      tryFile(folder.c_str(), row.openTypeFile);
    }
    if (found) AddFontFile(std::make_unique<ByteString>(row.name), std::move(found));
  }
  platform::CriticalSectionLock lock(&mainLock_);
  // The real scan of installed fonts is deferred: the list is reset to empty and marked wanted,
  // and ListSystemFonts fills it on the first lookup.
  systemFonts_ = std::make_unique<PdfSystemFontList>();
  systemFontsWanted_ = true;
}

const PdfSystemFontList* PdfGlobalSettings::GetSystemFonts() {
  platform::CriticalSectionLock lock(&mainLock_);
  ListSystemFonts();
  return systemFonts_.get();
}

void PdfGlobalSettings::ListSystemFonts() {
  if (!systemFontsWanted_) return;
  // The scan fills a separate list first. If it throws, systemFonts_ and the wanted flag stay as
  // they were, so a later lookup scans again.
  auto fonts = std::make_unique<PdfSystemFontList>();
  fonts->ScanInstalledFonts();
  systemFonts_ = std::move(fonts);
  systemFontsWanted_ = false;
}

void PdfGlobalSettings::AddFontFile(std::unique_ptr<ByteString> name, std::unique_ptr<ByteString> path) {
  platform::CriticalSectionLock lock(&mainLock_);
  // The table takes name at once. path stays owned by its unique_ptr until Add has returned, and
  // only then passes to the table.
  fontFiles_.Add(name.release(), path.get());
  path.release();
}

// ---- Lookups ----------------------------------------------------------------------------------------------

int32_t PdfGlobalSettings::LookupMacRomanCode(const char* glyphName) const {
  return macRomanCodes_.Lookup(glyphName);
}

int32_t PdfGlobalSettings::LookupGlyphUnicode(const char* glyphName) const {
  return glyphUnicodes_.Lookup(glyphName);
}

FILE* PdfGlobalSettings::OpenCMapFile(const ByteString* collection, const ByteString* cmapName) {
  platform::CriticalSectionLock lock(&mainLock_);
  // The key is built with an explicit length, so it uses the string's full byte count rather than
  // stopping at the first NUL.
  const auto found = cmapDirectories_.find(std::string(collection->GetData(), collection->GetLength()));
  return OpenInFolders(found != cmapDirectories_.end() ? &found->second : nullptr, cmapName);
}

FILE* PdfGlobalSettings::OpenToUnicodeFile(const ByteString* name) {
  platform::CriticalSectionLock lock(&mainLock_);
  return OpenInFolders(&toUnicodeDirectories_, name);
}

std::unique_ptr<ByteString> PdfGlobalSettings::LocateFontFile(const ByteString* fontName) {
  platform::CriticalSectionLock lock(&mainLock_);
  // A configured entry wins and is returned without the plain-name check, because its key comes
  // from the settings rather than a document.
  if (const ByteString* path = static_cast<const ByteString*>(fontFiles_.Lookup(fontName))) return CopyOf(path);
  if (!IsPlainFileName(fontName)) return nullptr;
  std::unique_ptr<ByteString> utf8Name = Latin1ToUtf8(fontName->GetData());
  // Folders are tried in list order, and the extensions in order within each folder. For "Foo" in
  // folders A and B the order is A/Foo.pfb, A/Foo.pfa, A/Foo.ttf, A/Foo.otf, then the same four in
  // B.
  for (const std::unique_ptr<ByteString>& folder : fontDirectories_) {
    for (const char* extension : kFontFileExtensions) {
      std::unique_ptr<ByteString> path = CopyOf(folder.get());
      JoinPath(path.get(), utf8Name->GetData());
      if (path->GetLength() == 0) continue;
      path->AppendCString(extension);
      if (FileOpens(path->GetData())) return path;
    }
  }
  return nullptr;
}

std::unique_ptr<ByteString> PdfGlobalSettings::LocateSystemFont(const ByteString* fontName, int32_t* kind,
                                                                int32_t* fontNumber) {
  platform::CriticalSectionLock lock(&mainLock_);
  // Runs the deferred scan of installed fonts if SetupBaseFonts asked for it.
  ListSystemFonts();
  const PdfSystemFontInfo* info = systemFonts_ ? systemFonts_->Find(fontName) : nullptr;
  // kind and fontNumber are written only when a face is found; on null the caller's values are
  // left as they were.
  if (info == nullptr) return nullptr;
  *kind = info->GetKind();
  *fontNumber = info->GetFontNumber();
  return CopyOf(info->GetPath());
}

std::unique_ptr<ByteString> PdfGlobalSettings::LocateCollectionFontFile(const ByteString* collection) {
  platform::CriticalSectionLock lock(&mainLock_);
  const ByteString* path = static_cast<const ByteString*>(collectionFontFiles_.Lookup(collection));
  return path ? CopyOf(path) : nullptr;
}

std::unique_ptr<ByteString> PdfGlobalSettings::GetCollectionUnicodeFile(const ByteString* collection) {
  platform::CriticalSectionLock lock(&mainLock_);
  const ByteString* file = static_cast<const ByteString*>(collectionUnicodeFiles_.Lookup(collection));
  return file ? CopyOf(file) : nullptr;
}

std::unique_ptr<ByteString> PdfGlobalSettings::FindFontUnicodeRemapFile(const ByteString* fontName) {
  platform::CriticalSectionLock lock(&mainLock_);
  HashTableIterator* iter = nullptr;
  ByteString* fragment = nullptr;
  void* value = nullptr;
  fontUnicodeRemapFiles_.StartIteration(&iter);
  while (fontUnicodeRemapFiles_.Next(&iter, &fragment, &value)) {
    // A substring test, so the fragment "Mincho" matches the font name "MS-Mincho,Bold". The first
    // match in the table's iteration order wins.
    const char* found = static_cast<const char*>(
        memmem(fontName->GetData(), static_cast<size_t>(fontName->GetLength()), fragment->GetData(),
               static_cast<size_t>(fragment->GetLength())));
    if (found != nullptr) {
      // An early return must end the iteration explicitly; when the loop runs to its end, Next
      // finishes it.
      fontUnicodeRemapFiles_.EndIteration(&iter);
      return CopyOf(static_cast<const ByteString*>(value));
    }
  }
  return nullptr;
}

// Each getter takes mainLock_ and turns the stored integer switches into bool by testing for
// nonzero.
#define VELLUMOR_SETTINGS_GETTER(type, name, expression) \
  type PdfGlobalSettings::name() {                       \
    platform::CriticalSectionLock lock(&mainLock_);      \
    return expression;                                   \
  }

VELLUMOR_SETTINGS_GETTER(bool, IsFontEngineEnabled, fontEngine_ != 0)
VELLUMOR_SETTINGS_GETTER(bool, IsHintingDisabled, hintingOff_ != 0)
VELLUMOR_SETTINGS_GETTER(bool, IsGlyphAntialiasEnabled, glyphAntialias_ != 0)
VELLUMOR_SETTINGS_GETTER(bool, IsVectorAntialiasEnabled, vectorAntialias_ != 0)
VELLUMOR_SETTINGS_GETTER(bool, IsStrokeAdjustEnabled, strokeAdjust_ != 0)
VELLUMOR_SETTINGS_GETTER(int32_t, GetHalftoneType, halftoneType_)
VELLUMOR_SETTINGS_GETTER(int32_t, GetHalftoneSize, halftoneSize_)
VELLUMOR_SETTINGS_GETTER(int32_t, GetHalftoneDotRadius, halftoneDotRadius_)
VELLUMOR_SETTINGS_GETTER(double, GetHalftoneGamma, halftoneGamma_)
VELLUMOR_SETTINGS_GETTER(double, GetHalftoneBlackThreshold, halftoneBlackThreshold_)
VELLUMOR_SETTINGS_GETTER(double, GetHalftoneWhiteThreshold, halftoneWhiteThreshold_)
VELLUMOR_SETTINGS_GETTER(double, GetMinimumStrokeWidth, minimumStrokeWidth_)
VELLUMOR_SETTINGS_GETTER(bool, IsAnnotationDrawingEnabled, drawAnnotations_ != 0)
VELLUMOR_SETTINGS_GETTER(bool, IsNumericGlyphNameMappingEnabled, mapNumericGlyphNames_ != 0)
VELLUMOR_SETTINGS_GETTER(bool, IsUnmappedCodeIdentityEnabled, mapUnmappedCodes_ != 0)
VELLUMOR_SETTINGS_GETTER(bool, IsOperatorTraceEnabled, traceOperators_ != 0)

#undef VELLUMOR_SETTINGS_GETTER
