// The font services the engine settings take from the operating system: the list of installed TrueType faces
// (read through fontconfig) and the folders that hold the files of the 14 standard fonts.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One installed TrueType face, shaped like an entry of the system's installed-font list.
struct InstalledFontFace {
  // "Family Style (TrueType)": the face's family, then " Bold" and/or " Italic" when it has them, e.g.
  // "Liberation Sans Bold Italic (TrueType)" or "DejaVu Sans Condensed (TrueType)".
  std::string name;
  std::string path;   // absolute path of the font file
  int faceIndex = 0;  // the face's index inside a collection file, 0 for a single-font file
};

// The installed TrueType and TrueType-collection faces, sorted by path and face index so that every run lists
// them in the same order. The scan is costly, so it runs once per process; later calls return the same list.
// When fontconfig cannot be set up the list is empty.
const std::vector<InstalledFontFace>& InstalledFontFaces();

// The scan behind InstalledFontFaces without the process-wide keeping: with a null folder over the system's
// font configuration, otherwise over the fonts of that one folder (and its subfolders) alone.
std::vector<InstalledFontFace> ScanInstalledFontFaces(const char* folder);

// The list-entry name of a face: family + " Bold" when bold + " Italic" when italic + " (TrueType)".
std::string MakeInstalledFontName(const std::string& family, bool bold, bool italic);

// Environment variable that names one more folder of standard font files, searched before the fixed ones.
constexpr const char* kStandardFontsDirVariable = "VELLUMOR_FONTS_DIR";

// Folders in which the files of the 14 standard fonts are looked for, in search order: the folder named by
// VELLUMOR_FONTS_DIR when it is set and not empty, then the folders of Debian's URW base-35 fonts (Type 1 first,
// then OpenType).
std::vector<std::string> StandardFontFolders();

// Engine settings lines for CJK text that Debian packages make work without a settings file: per Adobe
// character collection its folder of predefined CMaps and its CID-to-Unicode file (package poppler-data),
// and a fallback font with Chinese, Japanese and Korean glyphs (package fonts-droid-fallback). Only lines
// whose files exist are given.
std::vector<std::string> DefaultCjkSettingsLines();

}  // namespace platform
