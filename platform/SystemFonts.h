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

// Where Debian (package ghostscript) installs Adobe's published CMaps: one folder per version, each with
// Resource/CMap.
constexpr const char* kCMapResourceRoot = "/usr/share/ghostscript";

// The Resource/CMap folder of the highest version folder ("10.00.0") under root, or "" when none exists.
std::string FindVersionedCMapFolder(const char* root);

// Engine settings lines for CJK text: per Adobe character collection the CMap folder (when not empty), whose
// UCS2 CMaps give the collections' CID-to-Unicode tables, and the fallback font with Chinese, Japanese and
// Korean glyphs (when that file exists).
std::vector<std::string> CjkSettingsLines(const std::string& cmapFolder, const char* fallbackFont);

// The CJK lines that Debian packages make work without a settings file: the CMaps of package ghostscript and
// the fallback font of package fonts-droid-fallback.
std::vector<std::string> DefaultCjkSettingsLines();

}  // namespace platform
