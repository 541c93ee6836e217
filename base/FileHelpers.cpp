/*
 * File helpers that ask the platform layer for the home folder, absolute paths, the temporary
 * folder, process and thread ids, the clock and file creation, and carry results as ByteStrings.
 * OpenTempFile builds one name prefix, then tries numbered candidates until the platform creates
 * one, reports a failure, or 1000 names are used.
 */
#include "base/FileHelpers.h"

#include <cstring>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Time.h"
#include "platform/UnfinishedFiles.h"

namespace {

// Clear keeps the buffer, so the new text reuses it where it fits.
ByteString* ReplaceContents(ByteString* path, const std::string& text) {
  path->Clear();
  path->AppendBytes(text.data(), static_cast<int32_t>(text.size()));
  return path;
}

}  // namespace

std::unique_ptr<ByteString> GetHomeDir() {
  std::string home = platform::HomeDir();
  return std::unique_ptr<ByteString>(new ByteString(home.data(), static_cast<int32_t>(home.size())));
}

ByteString* JoinPath(ByteString* path, const char* name) {
  path->AppendChar('/')->AppendCString(name);
  return MakePathAbsolute(path);
}

// Examples: "a\\b/c.pdf" gives "a\\b" since "/" is looked for first, "C:\\x.pdf" and "C:x.pdf"
// both give "C:", and "x.pdf" gives "".
std::unique_ptr<ByteString> GetDirName(const char* path) {
  const char* cut = std::strrchr(path, '/');
  if (!cut) cut = std::strrchr(path, '\\');
  if (!cut) {
    cut = std::strrchr(path, ':');
    if (cut) ++cut;  // a drive colon stays with the folder
  }
  int32_t n = cut ? static_cast<int32_t>(cut - path) : 0;
  return std::unique_ptr<ByteString>(new ByteString(path, n));
}

ByteString* MakePathAbsolute(ByteString* path) {
  return ReplaceContents(path, platform::AbsolutePath(path->GetData()));
}

bool OpenTempFile(std::unique_ptr<ByteString>* name, FILE** file, const char* mode, const char* suffix) {
  std::unique_ptr<ByteString> prefix(new ByteString(platform::TempDir().c_str()));
  prefix->AppendFormat("/vellumor-{0:ud}-{1:ud}-", platform::CurrentProcessId(), platform::CurrentThreadId());
  uint32_t t = static_cast<uint32_t>(platform::CalendarSeconds());
  // The counter is added to the seconds, so candidates run t, t + 1 and on, wrapping in 32 bits;
  // an existing name moves to the next, any other failure stops at once.
  for (uint32_t i = 0; i < 1000; ++i) {
    std::unique_ptr<ByteString> candidate(new ByteString(prefix.get()));
    candidate->AppendFormat("{0:ud}", t + i);
    if (suffix) candidate->AppendCString(suffix);
    FILE* f = nullptr;
    // Listed from its creation for a second end signal to remove, until RemoveTempFile.
    switch (platform::CreateTemporaryFile(candidate->GetData(), mode, &f)) {
      case platform::CreateResult::kCreated:
        *name = std::move(candidate);
        *file = f;
        return true;
      case platform::CreateResult::kExists:
        continue;
      case platform::CreateResult::kFailed:
        return false;
    }
  }
  return false;
}

void RemoveTempFile(const char* name) {
  if (name) platform::RemoveTemporaryFile(name);
}

std::unique_ptr<ByteString> Latin1ToUtf8(const char* s) {
  std::unique_ptr<ByteString> out(new ByteString());
  for (; *s; ++s) {
    // Bytes 0x80 to 0xFF become two bytes: 0xE9 gives 0xC3 0xA9.
    auto b = static_cast<unsigned char>(*s);
    if (b < 0x80) {
      out->AppendChar(static_cast<char>(b));
    } else {
      out->AppendChar(static_cast<char>(0xC0 | (b >> 6)));
      out->AppendChar(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

FILE* OpenFileUtf8(const char* path, const char* mode) { return platform::OpenFile(path, mode); }

// A lone CR ends the line and the byte after it is pushed back to start the next one; end of file
// after it pushes nothing.
char* ReadFileLine(char* buffer, int32_t size, FILE* file) {
  if (size <= 0) return nullptr;
  int32_t n = 0;
  while (n < size - 1) {
    int c = std::getc(file);
    if (c == EOF) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
    if (c == '\r') {
      int next = std::getc(file);
      if (next == '\n' && n < size - 1) {
        buffer[n++] = '\n';
      } else if (next != EOF) {
        std::ungetc(next, file);
      }
      break;
    }
  }
  buffer[n] = '\0';
  return n > 0 ? buffer : nullptr;
}
