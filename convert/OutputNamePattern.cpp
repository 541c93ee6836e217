#include "convert/OutputNamePattern.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "platform/Folders.h"

namespace {

std::string Decimal(int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  return buf;
}

// File times read as "MM-DD-YYYY H:MM:SS" in local time.
std::string FileTimeText(const std::tm& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%d %d:%02d:%02d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour,
                t.tm_min, t.tm_sec);
  return buf;
}

std::string LocalFileTimeText(int64_t calendarSeconds) {
  const time_t seconds = static_cast<time_t>(calendarSeconds);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  return FileTimeText(local);
}

// The time of a file whose facts could not be read: the origin of the file-time scale, shown as it is.
std::string ZeroFileTimeText() {
  std::tm origin{};
  origin.tm_year = 1601 - 1900;
  origin.tm_mday = 1;
  return FileTimeText(origin);
}

}  // namespace

OutputNamePattern::OutputNamePattern() = default;
OutputNamePattern::~OutputNamePattern() = default;

void OutputNamePattern::SetSource(const std::string& inputPath, const std::string& pattern) {
  sourcePath_ = inputPath;
  pattern_ = pattern.empty() ? kDefaultPattern : pattern;
  GatherFileFacts(sourcePath_);
  ReplaceTokens();
}

void OutputNamePattern::GatherFileFacts(const std::string& path) {
  // The name facts come from the path alone, so a file that is not there yet still gets its names.
  const size_t slash = path.rfind('/');
  nameWithExtension_ = slash == std::string::npos ? path : path.substr(slash + 1);
  // A leading dot starts a hidden name, not an extension.
  const size_t dot = nameWithExtension_.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    nameWithoutExtension_ = nameWithExtension_;
    extension_.clear();
  } else {
    nameWithoutExtension_ = nameWithExtension_.substr(0, dot);
    extension_ = nameWithExtension_.substr(dot);
  }

  platform::FileFacts facts;
  const bool readable = platform::ReadFileFacts(path, &facts);
  int64_t size = 0;
  if (readable) {
    size = facts.size;
    // The type name of a file type that nothing registered: its extension in capitals followed by " File".
    std::string upper;
    for (size_t i = 1; i < extension_.size(); ++i) {
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(extension_[i])));
    }
    typeName_ = upper.empty() ? "File" : upper + " File";
    created_ = LocalFileTimeText(facts.created);
    accessed_ = LocalFileTimeText(facts.accessed);
    modified_ = LocalFileTimeText(facts.modified);
  } else {
    typeName_.clear();
    created_ = accessed_ = modified_ = ZeroFileTimeText();
  }
  size_ = Decimal(size);
  // Sizes round down to whole KB, but a file with any bytes at all is never shown as 0KB.
  sizeKb_ = Decimal(size > 0 && size < 1024 ? 1 : size / 1024) + "KB";

  const time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  year_ = Decimal(today.tm_year + 1900);
  month_ = Decimal(today.tm_mon + 1);
  day_ = Decimal(today.tm_mday);
  date_ = year_ + month_ + day_;
}

const std::string* OutputNamePattern::FactForToken(char letter) const {
  switch (letter) {
    case 'F': return &nameWithoutExtension_;
    case 'N': return &nameWithExtension_;
    case 'O': return &extension_;
    case 'T': return &typeName_;
    case 'S': return &size_;
    case 'K': return &sizeKb_;
    case 'C': return &created_;
    case 'A': return &accessed_;
    case 'I': return &modified_;
    case 'U': return &date_;
    case 'Y': return &year_;
    case 'M': return &month_;
    case 'D': return &day_;
    default: return nullptr;
  }
}

void OutputNamePattern::ReplaceTokens() {
  // One pass over the pattern: a fact is inserted as it stands, so a file named "$D#1.pdf" keeps its "$D" and "#"
  // instead of having them read as a token and a counter.
  pieces_.clear();
  std::string literal;
  for (size_t i = 0; i < pattern_.size(); ++i) {
    const std::string* fact = nullptr;
    if (pattern_[i] == '$' && i + 1 < pattern_.size()) fact = FactForToken(pattern_[i + 1]);
    if (fact == nullptr) {
      literal += pattern_[i];
      continue;
    }
    if (!literal.empty()) pieces_.push_back({std::move(literal), true});
    literal.clear();
    pieces_.push_back({*fact, false});
    ++i;
  }
  if (!literal.empty()) pieces_.push_back({std::move(literal), true});
}

std::string OutputNamePattern::Format(int32_t counter) const {
  const std::string digits = Decimal(counter);
  std::string out;
  for (const Piece& piece : pieces_) {
    if (!piece.fromPattern) {
      out += piece.text;
      continue;
    }
    const std::string& text = piece.text;
    for (size_t i = 0; i < text.size();) {
      if (text[i] != '#') {
        out += text[i++];
        continue;
      }
      size_t run = 0;
      while (i + run < text.size() && text[i + run] == '#') ++run;
      i += run;
      // Zero padding goes after the sign, the way "%0*d" pads.
      const size_t sign = counter < 0 ? 1 : 0;
      out.append(digits, 0, sign);
      if (digits.size() < run) out.append(run - digits.size(), '0');
      out.append(digits, sign, std::string::npos);
    }
  }
  return out;
}
