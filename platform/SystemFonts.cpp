#include "platform/SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace platform {

namespace {

// Debian's folders of the URW base-35 fonts (package fonts-urw-base35), metric-compatible with the standard 14.
const char* const kUrwFontFolders[] = {
    "/usr/share/fonts/type1/urw-base35",
    "/usr/share/fonts/opentype/urw-base35",
};

bool HasTrueTypeExtension(const char* path) {
  size_t n = std::strlen(path);
  if (n < 4) return false;
  const char* ext = path + n - 4;
  return strcasecmp(ext, ".ttf") == 0 || strcasecmp(ext, ".ttc") == 0;
}

// The value of a multi-valued string property that is meant for English readers, or the first value when none
// is. fontconfig lists the typographic name before the legacy one ("DejaVu Sans", "DejaVu Sans Condensed"), and
// the installed-font list is made of legacy names, so the last English value wins.
std::string PickEnglishValue(FcPattern* pattern, const char* object, const char* langObject) {
  std::string first;
  std::string english;
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i) {
    if (i == 0) first = reinterpret_cast<const char*>(value);
    FcChar8* lang = nullptr;
    if (FcPatternGetString(pattern, langObject, i, &lang) == FcResultMatch &&
        std::strcmp(reinterpret_cast<const char*>(lang), "en") == 0) {
      english = reinterpret_cast<const char*>(value);
    }
  }
  return english.empty() ? first : english;
}

// Whole-word, case-insensitive search in a style name such as "Condensed Bold Oblique".
bool StyleHasWord(const std::string& style, const char* word) {
  size_t n = std::strlen(word);
  size_t i = 0;
  while (i < style.size()) {
    while (i < style.size() && style[i] == ' ') ++i;
    size_t j = i;
    while (j < style.size() && style[j] != ' ') ++j;
    if (j - i == n && strncasecmp(style.c_str() + i, word, n) == 0) return true;
    i = j;
  }
  return false;
}

bool FaceFromPattern(FcPattern* pattern, InstalledFontFace* face) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) return false;
  const char* path = reinterpret_cast<const char*>(file);
  if (path[0] != '/' || !HasTrueTypeExtension(path)) return false;
  // Only TrueType outlines: a collection of CFF-based faces carries the .ttc extension too, but the TrueType
  // loaders of the engine cannot read it.
  FcChar8* format = nullptr;
  if (FcPatternGetString(pattern, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
      std::strcmp(reinterpret_cast<const char*>(format), "TrueType") != 0) {
    return false;
  }
  int index = 0;
  if (FcPatternGetInteger(pattern, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  // The high bits number the named instances of a variable font; the face itself stands for them all.
  if (index < 0 || (index >> 16) != 0) return false;

  std::string family = PickEnglishValue(pattern, FC_FAMILY, FC_FAMILYLANG);
  if (family.empty()) return false;
  std::string style = PickEnglishValue(pattern, FC_STYLE, FC_STYLELANG);
  bool bold;
  bool italic;
  if (!style.empty()) {
    // The legacy style names the face within its family the way the installed-font list does.
    bold = StyleHasWord(style, "Bold");
    italic = StyleHasWord(style, "Italic") || StyleHasWord(style, "Oblique");
  } else {
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
    bold = weight >= FC_WEIGHT_BOLD;
    italic = slant != FC_SLANT_ROMAN;
  }
  face->name = MakeInstalledFontName(family, bold, italic);
  face->path = path;
  face->faceIndex = index;
  return true;
}

// Subfolders are followed this deep, which also ends a loop of symbolic links.
constexpr int kMaxFolderDepth = 8;

void ScanFolder(FcFontSet* set, const std::string& folder, int depth) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  // Sorted entries keep the scan independent of the order the file system hands them out.
  std::vector<std::string> entries;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      entries.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end());
  for (const std::string& name : entries) {
    std::string path = folder + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth < kMaxFolderDepth) ScanFolder(set, path, depth + 1);
    } else if (S_ISREG(st.st_mode) && HasTrueTypeExtension(path.c_str())) {
      int count = 0;
      // An id of -1 asks for every face of the file.
      const FcChar8* file = reinterpret_cast<const FcChar8*>(path.c_str());
      FcFreeTypeQueryAll(file, static_cast<unsigned>(-1), nullptr, &count, set);
    }
  }
}

}  // namespace

std::string MakeInstalledFontName(const std::string& family, bool bold, bool italic) {
  std::string name = family;
  if (bold) name += " Bold";
  if (italic) name += " Italic";
  name += " (TrueType)";
  return name;
}

std::vector<InstalledFontFace> ScanInstalledFontFaces(const char* folder) {
  std::vector<InstalledFontFace> faces;
  FcFontSet* set = nullptr;
  FcConfig* config = nullptr;
  if (folder == nullptr) {
    // A configuration of our own, destroyed after the scan, leaves fontconfig's process-wide state untouched.
    config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return faces;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_FAMILYLANG, FC_STYLE,
                                            FC_STYLELANG, FC_WEIGHT, FC_SLANT, FC_FONTFORMAT, nullptr);
    if (pattern != nullptr && objects != nullptr) set = FcFontList(config, pattern, objects);
    if (objects != nullptr) FcObjectSetDestroy(objects);
    if (pattern != nullptr) FcPatternDestroy(pattern);
  } else {
    // One folder alone: its files are queried one by one, without fontconfig's configuration or caches.
    set = FcFontSetCreate();
    if (set != nullptr) ScanFolder(set, folder, 0);
  }
  if (set != nullptr) {
    for (int i = 0; i < set->nfont; ++i) {
      InstalledFontFace face;
      if (FaceFromPattern(set->fonts[i], &face)) faces.push_back(std::move(face));
    }
    FcFontSetDestroy(set);
  }
  if (config != nullptr) FcConfigDestroy(config);

  std::sort(faces.begin(), faces.end(), [](const InstalledFontFace& a, const InstalledFontFace& b) {
    if (a.path != b.path) return a.path < b.path;
    if (a.faceIndex != b.faceIndex) return a.faceIndex < b.faceIndex;
    return a.name < b.name;
  });
  // fontconfig may list one face twice when its file is reached through two configured folders.
  faces.erase(std::unique(faces.begin(), faces.end(),
                          [](const InstalledFontFace& a, const InstalledFontFace& b) {
                            return a.path == b.path && a.faceIndex == b.faceIndex;
                          }),
              faces.end());
  return faces;
}

const std::vector<InstalledFontFace>& InstalledFontFaces() {
  // Initialised once, thread-safely, on first use; kept until the process ends.
  static const std::vector<InstalledFontFace> faces = ScanInstalledFontFaces(nullptr);
  return faces;
}

namespace {

// A folder name made of decimal numbers parted by dots ("10.00.0"), split into its numbers; false otherwise.
bool ParseVersionName(const char* name, std::vector<long>* parts) {
  parts->clear();
  const char* p = name;
  while (true) {
    if (*p < '0' || *p > '9') return false;
    long value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
      if (++digits > 9) return false;
      value = value * 10 + (*p++ - '0');
    }
    parts->push_back(value);
    if (*p == '\0') return true;
    if (*p++ != '.') return false;
  }
}

bool PathExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string FindVersionedCMapFolder(const char* root) {
  std::string best;
  std::vector<long> bestVersion;
  DIR* dir = opendir(root);
  if (dir == nullptr) return best;
  std::vector<long> version;
  while (const dirent* entry = readdir(dir)) {
    if (!ParseVersionName(entry->d_name, &version)) continue;
    const std::string folder = std::string(root) + "/" + entry->d_name + "/Resource/CMap";
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    // Numbers compare one by one, so 10.00.0 comes after 9.56.1.
    if (best.empty() || std::lexicographical_compare(bestVersion.begin(), bestVersion.end(), version.begin(),
                                                     version.end())) {
      best = folder;
      bestVersion = version;
    }
  }
  closedir(dir);
  return best;
}

std::vector<std::string> CjkSettingsLines(const std::string& cmapFolder, const char* fallbackFont) {
  static const char* const kCollections[] = {"Adobe-Japan1", "Adobe-Japan2", "Adobe-GB1", "Adobe-CNS1",
                                             "Adobe-Korea1", "Adobe-KR"};
  std::vector<std::string> lines;
  const bool haveFont = fallbackFont != nullptr && PathExists(fallbackFont);
  for (const char* collection : kCollections) {
    // One folder holds every collection's CMaps, its UCS2 CMaps (CID to Unicode) among them.
    if (!cmapFolder.empty()) lines.push_back("cmap-folder " + std::string(collection) + " \"" + cmapFolder + "\"");
    if (haveFont) {
      lines.push_back("collection-font-file " + std::string(collection) + " \"" + fallbackFont + "\"");
    }
  }
  return lines;
}

std::vector<std::string> DefaultCjkSettingsLines() {
  return CjkSettingsLines(FindVersionedCMapFolder(kCMapResourceRoot),
                          "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf");
}

std::vector<std::string> StandardFontFolders() {
  std::vector<std::string> folders;
  const char* extra = std::getenv(kStandardFontsDirVariable);
  if (extra != nullptr && extra[0] != '\0') folders.emplace_back(extra);
  for (const char* folder : kUrwFontFolders) folders.emplace_back(folder);
  return folders;
}

}  // namespace platform
