// Names page files by a pattern: "$" tokens stand for facts of the input PDF file (name, size, times, today's
// date) and each run of "#" for a counter zero-padded to the run's length. The default pattern is "$F####".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class OutputNamePattern {
 public:
  static constexpr const char* kDefaultPattern = "$F####";

  OutputNamePattern();
  ~OutputNamePattern();

  // Takes the input PDF's path and the pattern ("$F####" when empty), reads the file's facts and replaces the
  // tokens. The tokens, case-sensitive:
  //   $F name without extension   $N name with extension   $O extension with its dot   $T type name
  //   $S size in bytes            $K size in KB ("%dKB", at least 1KB for a non-empty file)
  //   $C created   $A accessed   $I modified  (local time, "MM-DD-YYYY H:MM:SS")
  //   $U today "YYYYMD" (no padding)   $Y year   $M month   $D day  (local date)
  // A file that cannot be read gives size 0 and zero times; the name facts come from the path alone.
  void SetSource(const std::string& inputPath, const std::string& pattern);

  // The name for one counter value: every run of "#" in the pattern becomes the counter, zero-padded to the run's
  // length when it has fewer digits. Text that came from the file's facts is left as it is.
  std::string Format(int32_t counter) const;

 private:
  // One piece of the pattern after token replacement: pattern text (whose "#" runs are counters) or a fact.
  struct Piece {
    std::string text;
    bool fromPattern;
  };

  void GatherFileFacts(const std::string& path);
  void ReplaceTokens();
  const std::string* FactForToken(char letter) const;

  std::string nameWithoutExtension_;
  std::string nameWithExtension_;
  std::string extension_;
  std::string typeName_;
  std::string size_;
  std::string sizeKb_;
  std::string created_;
  std::string accessed_;
  std::string modified_;
  std::string date_;
  std::string year_;
  std::string month_;
  std::string day_;
  std::string pattern_;
  std::string sourcePath_;
  std::vector<Piece> pieces_;
};
