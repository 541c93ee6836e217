/*
 * Thin helpers over the platform's path and folder functions and the format table: they build
 * folder chains, find the program folder, name output files by format and test paths.
 */
#include "convert/ConverterFiles.h"

#include <filesystem>
#include <system_error>

#include "base/AsciiCase.h"
#include "base/FolderChain.h"
#include "convert/OutputFormatTable.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

void CreateDirectoryChain(const std::string& path) {
  const size_t slash = path.rfind('/');
  // For "/a.log" the slash is at 0, so nothing is made.
  if (slash == std::string::npos || slash == 0) return;  // no folder named, or the root
  MakeFolderChain(path.substr(0, slash));
}

std::string GetProgramFolder() { return platform::FolderOf(platform::ModulePath()); }

const char* FormatExtension(int32_t format) { return FindOutputFormat(format).extension; }

std::string OutputFileName(const std::string& name, int32_t format) {
  const std::string extension = FormatExtension(format);
  const std::string file = platform::FileNameOf(name);
  const size_t dot = file.rfind('.');
  // Only the text after the last dot of the file name is compared, so a dot in a folder name is
  // never taken for an extension.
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
  // symlink_status does not follow a link, so a link is not counted as special even when it leads
  // to a pipe.
  const bool special =
      !failed && (type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::socket ||
                  type == std::filesystem::file_type::block || type == std::filesystem::file_type::character);
  // Safe on the windowed program's worker thread.
  const std::string system = error > 0 ? SystemErrorText(error) : std::string();
  if (!special) return system;
  return system.empty() ? "not a regular file" : "not a regular file (" + system + ")";
}
