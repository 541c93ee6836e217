#include "convert/ConverterFiles.h"

#include "convert/ConverterTypes.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

namespace {

constexpr const char* kExtensions[kFormatLast + 1] = {
    "",     "bmp",  "gif",  "jpg",  "png",   "ico",  "tif",  "tga",  "pcx",  "wbmp", "wmf",  "jp2",  "jpc",  "pgx",
    "pnm",  "ras",  "jbg",  "mng",  "ska",   "dcx",  "emf",  "psd",  "fits", "xpm",  "xbm",  "viff", "pcl",  "ps",
    "eps",  "ps2",  "eps2", "ps3",  "eps3",  "pdb",  "art",  "jng",  "palm", "sgi",  "VICAR", "sun", "ptif", "ppm",
    "pgm",  "pbm",  "pam",  "pict", "pcd",   "epsf", "mat",  "fax",  "dpx",  "dib",  "avs"};

}  // namespace

void CreateDirectoryChain(const std::string& path) {
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (slash == 0) continue;  // the root
    platform::CreateFolder(path.substr(0, slash));
  }
}

std::string GetProgramFolder() { return platform::FolderOf(platform::ModulePath()); }

const char* FormatExtension(int32_t format) {
  if (format < 1 || format > kFormatLast) format = kFormatBmp;
  return kExtensions[format];
}

bool FileExists(const std::string& path) {
  return !path.empty() && platform::IsReadableFile(platform::AbsolutePath(path));
}

bool DirectoryExists(const std::string& path) {
  return !path.empty() && platform::IsFolder(platform::AbsolutePath(path));
}
