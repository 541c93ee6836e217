#include "convert/ConverterFiles.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/AsciiCase.h"
#include "convert/OutputFormatTable.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

void CreateDirectoryChain(const std::string& path) {
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (slash == 0) continue;  // the root
    platform::CreateFolder(path.substr(0, slash));
  }
}

std::string GetProgramFolder() { return platform::FolderOf(platform::ModulePath()); }

const char* FormatExtension(int32_t format) { return FindOutputFormat(format).extension; }

std::string OutputFileName(const std::string& name, int32_t format) {
  const std::string extension = FormatExtension(format);
  const std::string file = platform::FileNameOf(name);
  const size_t dot = file.rfind('.');
  const bool ends = dot != std::string::npos && EqualsIgnoringAsciiCase(file.substr(dot + 1), extension);
  return ends ? name : name + "." + extension;
}

bool FileExists(const std::string& path) {
  return !path.empty() && platform::IsReadableFile(platform::AbsolutePath(path));
}

bool DirectoryExists(const std::string& path) {
  return !path.empty() && platform::IsFolder(platform::AbsolutePath(path));
}

std::string WriteFailureReason(int32_t error, const std::string& path) {
  std::error_code failed;
  const std::filesystem::file_type type = std::filesystem::symlink_status(path, failed).type();
  const bool special =
      !failed && (type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::socket ||
                  type == std::filesystem::file_type::block || type == std::filesystem::file_type::character);
  char buffer[256];
  // The GNU form, safe on the windowed program's worker thread: the text may be a constant of the library's.
  const std::string system = error > 0 ? std::string(strerror_r(error, buffer, sizeof buffer)) : std::string();
  if (!special) return system;
  return system.empty() ? "not a regular file" : "not a regular file (" + system + ")";
}
