// The settings object's font tables: the standard-font widths and the CMap and Unicode map caches, with the
// members that reach them. They are the fonts layer's, so they live here and are installed into the settings
// object when this layer is linked in.
#include <cstdio>
#include <memory>

#include "base/ByteString.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/fonts/PdfCMap.h"
#include "engine/fonts/PdfCMapCache.h"
#include "engine/fonts/PdfStandardFonts.h"
#include "engine/fonts/PdfToUnicodeMap.h"
#include "engine/fonts/PdfToUnicodeMapCache.h"
#include "engine/fonts/PdfUnicodeOutputMap.h"

namespace {

// The fonts layer's library is linked whole, so this runs in every program that has the layer.
[[maybe_unused]] const bool kFontTablesInstalled = (PdfGlobalSettings::InstallFontTables(), true);

}  // namespace

void PdfGlobalSettings::InstallFontTables() {
  makeFontTables_ = &MakeFontTables;
  freeFontTables_ = &FreeFontTables;
}

void PdfGlobalSettings::MakeFontTables(PdfGlobalSettings* settings) {
  InitStandardFontWidthTables();
  try {
    settings->collectionUnicodeCache_ = new PdfToUnicodeMapCache(4);
    settings->fontUnicodeRemapCache_ = new PdfToUnicodeMapCache(4);
    settings->cmapCache_ = new PdfCMapCache();
    settings->unicodeOutputMapCache_ = new PdfUnicodeOutputMapCache();
  } catch (...) {
    // Made in full or not at all.
    FreeFontTables(settings);
    FreeStandardFontWidthTables();
    throw;
  }
}

void PdfGlobalSettings::FreeFontTables(PdfGlobalSettings* settings) {
  const bool complete = settings->unicodeOutputMapCache_ != nullptr;
  delete settings->cmapCache_;
  settings->cmapCache_ = nullptr;
  delete settings->collectionUnicodeCache_;
  settings->collectionUnicodeCache_ = nullptr;
  delete settings->fontUnicodeRemapCache_;
  settings->fontUnicodeRemapCache_ = nullptr;
  delete settings->unicodeOutputMapCache_;
  settings->unicodeOutputMapCache_ = nullptr;
  if (complete) FreeStandardFontWidthTables();
}

PdfToUnicodeMap* PdfGlobalSettings::AcquireCollectionUnicodeMap(const ByteString* collection) {
  platform::CriticalSectionLock lock(&mainLock_);
  if (PdfToUnicodeMap* map = collectionUnicodeCache_->Get(collection)) return map;
  const ByteString* file = static_cast<const ByteString*>(collectionUnicodeFiles_.Lookup(collection));
  PdfToUnicodeMap* map = nullptr;
  if (file != nullptr) {
    map = PdfToUnicodeMap::ParseCidToUnicodeFile(file, collection);
  } else {
    // Without a configured file the collection's UCS2 CMap ("Adobe-Japan1-UCS2") in its CMap folders serves.
    ByteString name(collection);
    name.AppendCString("-UCS2");
    if (FILE* f = OpenCMapFile(collection, &name)) {
      std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);
      map = PdfToUnicodeMap::ParseCollectionCMapFile(f, collection);
    }
  }
  if (map != nullptr) collectionUnicodeCache_->Add(map);
  return map;
}

PdfToUnicodeMap* PdfGlobalSettings::AcquireFontUnicodeRemap(const ByteString* fontName) {
  platform::CriticalSectionLock lock(&mainLock_);  // taken again by FindFontUnicodeRemapFile
  std::unique_ptr<ByteString> file = FindFontUnicodeRemapFile(fontName);
  if (!file) return nullptr;
  if (PdfToUnicodeMap* map = fontUnicodeRemapCache_->Get(file.get())) return map;
  PdfToUnicodeMap* map = PdfToUnicodeMap::ParseUnicodeToUnicodeFile(file.get());
  if (map != nullptr) fontUnicodeRemapCache_->Add(map);
  return map;
}

PdfCMap* PdfGlobalSettings::AcquireCMap(const ByteString* collection, const ByteString* cmapName) {
  platform::CriticalSectionLock lock(&cmapCacheLock_);
  return cmapCache_->Get(collection, cmapName);
}
