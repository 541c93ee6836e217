// Every JPEG 2000 file of the shared corpus against the outside decoder: reversible codestreams exactly,
// irreversible ones within 1 per sample.
#include <gtest/gtest.h>

#include "JpxTestSupport.h"

namespace {

using namespace jpxtest;

TEST(PdfJpxCorpus, EveryFileMatchesTheOutsideDecoder) {
  const auto files = CorpusFiles();
  ASSERT_EQ(files.size(), 48u) << "corpus folder " << CorpusDir();
  ASSERT_TRUE(testsupport::HaveProgram("opj_decompress"));
  for (const auto& name : files) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFile(CorpusDir() + "/" + name);
    const Bytes cs = Codestream(file);
    ASSERT_FALSE(cs.empty());
    testsupport::ScratchDir dir;
    Picture theirs = DecodeOutside(cs, dir);
    if (name.find("tile-part-index-overflow") != std::string::npos) {
      // The outside decoder gives up on this file's tile-part numbering; the expected picture holds.
      EXPECT_TRUE(theirs.planes.empty());
      theirs = ExpectedPicture(CorpusDir() + "/ref.png", dir);
    }
    ASSERT_FALSE(theirs.planes.empty());
    const Picture ours = DecodeOurs(file);
    const Picture bare = DecodeOurs(cs);
    // Lossless files use the reversible transform: exact.
    const bool lossy = name.find("lossy") != std::string::npos || name.find("buggie") != std::string::npos;
    int plane = -1;
    const int diff = MaxDifference(ours, theirs, &plane);
    EXPECT_GE(diff, 0) << "shape " << ours.width << "x" << ours.height << " vs " << theirs.width << "x"
                       << theirs.height;
    EXPECT_LE(diff, lossy ? 1 : 0) << "component " << plane;
    EXPECT_EQ(MaxDifference(ours, bare), 0) << "the bare codestream decodes like the JP2 file";
  }
}

}  // namespace
