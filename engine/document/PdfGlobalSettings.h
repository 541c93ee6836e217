// The one process-wide engine settings object: glyph-name tables, where CMaps, to-Unicode maps and font files
// are found, the installed-font list, rendering switches and halftone parameters, the shared caches and their
// locks. Built from defaults and an optional settings file; the first document user creates it, the last
// deletes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "base/HashTable.h"
#include "base/NameCodeMap.h"
#include "base/PointerList.h"
#include "engine/document/PdfSystemFontList.h"
#include "platform/Lock.h"

// Caches of the font code, created and destroyed with the settings object by the fonts layer.
class PdfCMap;
class PdfToUnicodeMap;
class PdfToUnicodeMapCache;
class PdfCMapCache;
class PdfUnicodeOutputMapCache;

// Halftone screen types (GetHalftoneType).
constexpr int32_t kHalftoneAutomatic = 0;
constexpr int32_t kHalftoneDispersed = 1;
constexpr int32_t kHalftoneClustered = 2;
constexpr int32_t kHalftoneStochasticClustered = 3;

class PdfGlobalSettings {
 public:
  // Builds every member from its default, then reads the settings file: settingsFileName when it is not empty
  // and opens, else ".vellumor-engine.conf" in the home folder, else "vellumor-engine.conf" beside the program.
  explicit PdfGlobalSettings(const char* settingsFileName);
  ~PdfGlobalSettings();
  PdfGlobalSettings(const PdfGlobalSettings&) = delete;
  PdfGlobalSettings& operator=(const PdfGlobalSettings&) = delete;

  static void* operator new(size_t size);
  static void operator delete(void* p);

  // ---- The process-wide object ----------------------------------------------------------------------------
  // Readers take the object from the current slot of a table of kSlotCount slots (slot 0 unless chosen).
  static constexpr int32_t kSlotCount = 64;
  static PdfGlobalSettings* Current();
  // Chooses the current slot; an index outside 0..63 is ignored.
  static void SelectSlot(int32_t index);
  // A document user arrives: the first one creates the object (no settings-file name, SetupBaseFonts without
  // a folder) in the current slot.
  static void AddUser();
  // A document user leaves: the last one deletes the object in the current slot.
  static void ReleaseUser();
  static int32_t GetUserCount();

  // ---- Set-up ---------------------------------------------------------------------------------------------
  // Finds files for the 14 standard fonts that the settings file did not name (in directory when given, then in
  // the standard font folders) and lists the installed TrueType faces.
  void SetupBaseFonts(const char* directory);
  // Adds a font-file entry; the table takes both strings.
  void AddFontFile(std::unique_ptr<ByteString> name, std::unique_ptr<ByteString> path);

  // ---- Settings file --------------------------------------------------------------------------------------
  // Reads an open settings file line by line (lines of at most 510 bytes; a longer one is read in pieces).
  // fileName is used for includes' bookkeeping and error reports only; the caller closes file.
  void ReadSettingsFile(const char* fileName, FILE* file);
  // Tokenises one settings line and runs its command; problems are reported and leave the line without effect.
  void ParseSettingsLine(const char* line, const char* fileName, int32_t lineNumber);

  // ---- Lookups (no lock: these maps do not change after construction) ------------------------------------
  // Code of a glyph name in the Mac Roman encoding, 0 when absent.
  int32_t LookupMacRomanCode(const char* glyphName) const;
  // Unicode value of a glyph name, 0 when absent.
  int32_t LookupGlyphUnicode(const char* glyphName) const;

  // ---- Lookups under the main lock ------------------------------------------------------------------------
  // The first file named cmapName that opens in the collection's CMap folders; the caller closes it.
  FILE* OpenCMapFile(const ByteString* collection, const ByteString* cmapName);
  // The first file of that name that opens in the to-Unicode folders; the caller closes it.
  FILE* OpenToUnicodeFile(const ByteString* name);
  // The configured file of a font, else the first existing file named after it (with one of the font-file
  // extensions) in the font folders; null when none.
  std::unique_ptr<ByteString> LocateFontFile(const ByteString* fontName);
  // The installed face for a font name: its path, kind (kSystemFontTrueType or kSystemFontTrueTypeCollection)
  // and face index; null when none fits.
  std::unique_ptr<ByteString> LocateSystemFont(const ByteString* fontName, int32_t* kind, int32_t* fontNumber);
  // The font file configured for a character collection, or null.
  std::unique_ptr<ByteString> LocateCollectionFontFile(const ByteString* collection);
  // The CID-to-Unicode file configured for a collection, or null (the key of the collection to-Unicode cache).
  std::unique_ptr<ByteString> GetCollectionUnicodeFile(const ByteString* collection);
  // The Unicode remap file of the first configured font-name fragment, in the table's iteration order, that
  // occurs in fontName; null when none does (the key of the font remap cache).
  std::unique_ptr<ByteString> FindFontUnicodeRemapFile(const ByteString* fontName);

  // ---- Shared maps (the caller receives one reference) ------------------------------------------------------
  // The CID-to-Unicode map of a collection, through the collection cache: from its configured file, else
  // from its UCS2 CMap ("Adobe-Japan1-UCS2") in its CMap folders; null when neither opens.
  PdfToUnicodeMap* AcquireCollectionUnicodeMap(const ByteString* collection);
  // The Unicode remap of the first configured font-name fragment found in fontName, through the remap cache;
  // null when none applies or its file does not open.
  PdfToUnicodeMap* AcquireFontUnicodeRemap(const ByteString* fontName);
  // A predefined CMap through the CMap cache, under the CMap cache lock (which its holder may take again, as
  // a CMap that uses another does); null when it cannot be had.
  PdfCMap* AcquireCMap(const ByteString* collection, const ByteString* cmapName);
  // Lets settings objects made from now on carry the font code's tables; called once by the fonts layer.
  static void InstallFontTables();

  bool IsFontEngineEnabled();
  bool IsHintingDisabled();
  bool IsGlyphAntialiasEnabled();
  bool IsVectorAntialiasEnabled();
  bool IsStrokeAdjustEnabled();
  int32_t GetHalftoneType();
  int32_t GetHalftoneSize();
  int32_t GetHalftoneDotRadius();
  double GetHalftoneGamma();
  double GetHalftoneBlackThreshold();
  double GetHalftoneWhiteThreshold();
  double GetMinimumStrokeWidth();
  bool IsAnnotationDrawingEnabled();
  bool IsNumericGlyphNameMappingEnabled();
  bool IsUnmappedCodeIdentityEnabled();
  bool IsOperatorTraceEnabled();

  // The installed TrueType faces. SetupBaseFonts asks for them; they are listed on the first look-up, so that
  // documents whose fonts are all embedded never pay for the listing.
  const PdfSystemFontList* GetSystemFonts();

  // The names of the 14 standard fonts, in the order SetupBaseFonts looks for them; null outside 0..13.
  static constexpr int32_t kStandardFontCount = 14;
  static const char* StandardFontName(int32_t index);

  // Limit on nested include commands in settings files.
  static constexpr int32_t kMaxIncludeDepth = 16;

 private:
  void RunCommand(const PointerList* tokens, const char* fileName, int32_t lineNumber);
  void ReadGlyphNameFile(const ByteString* path, const char* fileName, int32_t lineNumber);
  void IncludeSettingsFile(const ByteString* path, const char* fileName, int32_t lineNumber);
  bool TrySettingsFile(const char* path);
  // Lists the installed faces when SetupBaseFonts asked for them and they are not listed yet. The main lock
  // is held.
  void ListSystemFonts();
  // Frees the values of every table and list (the tables free their own keys when they are destroyed).
  void FreeTables();

  // Locks: the main lock serialises the accessors; the CMap cache lock guards the CMap cache; the output-map
  // cache lock belongs to the Unicode output-map cache.
  platform::CriticalSection mainLock_;
  platform::CriticalSection outputMapCacheLock_;
  platform::CriticalSection cmapCacheLock_;

  NameCodeMap macRomanCodes_;
  NameCodeMap glyphUnicodes_;
  // ByteString keys to ByteString values, both owned; lookups and iteration order are the hash table's.
  class StringTable : public HashTable {
   public:
    StringTable() : HashTable(true) {}
    ~StringTable();
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;
  };
  using FolderList = std::vector<std::unique_ptr<ByteString>>;

  StringTable collectionUnicodeFiles_;                    // collection -> file
  StringTable fontUnicodeRemapFiles_;                     // font-name fragment -> file
  std::map<std::string, FolderList> cmapDirectories_;     // collection -> folders
  FolderList toUnicodeDirectories_;
  StringTable fontFiles_;                                 // font name -> path (newest entry first)
  FolderList fontDirectories_;
  StringTable collectionFontFiles_;                       // collection -> path (newest entry first)
  std::unique_ptr<PdfSystemFontList> systemFonts_;
  bool systemFontsWanted_ = false;  // SetupBaseFonts ran and the faces are not listed yet

  int32_t fontEngine_ = 1;
  int32_t hintingOff_ = 0;
  int32_t glyphAntialias_ = 1;
  int32_t vectorAntialias_ = 1;
  int32_t strokeAdjust_ = 1;
  int32_t halftoneType_ = kHalftoneAutomatic;
  int32_t halftoneSize_ = -1;
  int32_t halftoneDotRadius_ = -1;
  double halftoneGamma_ = 1.0;
  double halftoneBlackThreshold_ = 0.0;
  double halftoneWhiteThreshold_ = 1.0;
  double minimumStrokeWidth_ = 0.0;
  int32_t drawAnnotations_ = 1;
  int32_t mapNumericGlyphNames_ = 1;
  int32_t mapUnmappedCodes_ = 0;
  int32_t traceOperators_ = 0;

  // The font code's tables (standard-font widths and the caches below) are made and freed by the fonts layer,
  // which installs these two when it is linked in (engine/fonts/PdfGlobalSettingsFonts.cpp); without it the
  // settings object has none.
  static void MakeFontTables(PdfGlobalSettings* settings);
  static void FreeFontTables(PdfGlobalSettings* settings);
  static void (*makeFontTables_)(PdfGlobalSettings* settings);
  static void (*freeFontTables_)(PdfGlobalSettings* settings);

  // The font caches (four entries each), created by the constructor and destroyed by the destructor.
  PdfToUnicodeMapCache* collectionUnicodeCache_ = nullptr;
  PdfToUnicodeMapCache* fontUnicodeRemapCache_ = nullptr;
  PdfCMapCache* cmapCache_ = nullptr;
  PdfUnicodeOutputMapCache* unicodeOutputMapCache_ = nullptr;

  // Absolute names of the settings files being read, outermost first, so an include cannot reopen one of them.
  FolderList includeChain_;
};
