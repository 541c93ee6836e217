// Every page of every PDF in the shared corpus displayed against the recording device: each display ends,
// starts the page before anything else, ends it last, and balances every save with a restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "engine/document/PdfDocument.h"
#include "support/RecordingDevice.h"
#include "support/TestSupport.h"

namespace {

// Empty when the page's calls have the right shape, else what is wrong.
std::string CheckShape(const std::vector<std::string>& lines) {
  if (lines.size() < 3) return "too few calls";
  if (lines[0].rfind("AcceptsPage", 0) != 0) return "does not start with AcceptsPage";
  if (lines[1].rfind("BeginPage", 0) != 0) return "BeginPage is not the first drawing call";
  if (lines.back() != "EndPage") return "does not end with EndPage";
  int depth = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("SaveState", 0) == 0) ++depth;
    if (lines[i].rfind("RestoreState", 0) == 0 && --depth < 0)
      return "restore without save at call " + std::to_string(i);
    if (lines[i] == "EndPage" && i + 1 != lines.size()) return "a call follows EndPage";
  }
  return depth == 0 ? "" : std::to_string(depth) + " saves left open";
}

TEST(PdfContentCorpusTest, EveryPageDisplaysWithBalancedCalls) {
  const std::vector<std::string> files = testsupport::CorpusPdfFiles();
  if (files.empty()) GTEST_FAIL() << "no corpus at " << testsupport::SharedDir();
  int pages = 0;
  for (const std::string& file : files) {
    // The one encrypted sample opens with the password its folder's README gives.
    const ByteString password("openpassword");
    const bool locked = file.find("libreoffice-writer-password") != std::string::npos;
    PdfDocument doc(new ByteString(file.c_str()), nullptr, locked ? &password : nullptr, nullptr, 0, nullptr);
    if (!doc.IsOk()) continue;
    for (int32_t n = 1; n <= doc.GetPageCount(); ++n) {
      RecordingDevice device;
      doc.DisplayPage(&device, n, 72, 72, 0, false, true, true, nullptr, nullptr);
      EXPECT_EQ(CheckShape(device.Lines()), "") << file << " page " << n;
      ++pages;
    }
  }
  EXPECT_GT(pages, 200);
}

}  // namespace
