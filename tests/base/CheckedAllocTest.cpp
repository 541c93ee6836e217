/*
 * Checks the allocator's edge cases: zero counts and sizes give null without allocating, negative
 * and over-large requests throw AllocException, a grown block keeps its bytes, and a zeroed block
 * reads zero even when it reuses memory that was just freed dirty.
 */
#include "base/CheckedAlloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(CheckedAlloc, ZeroSizesGiveNullWithoutAllocating) {
  EXPECT_EQ(CheckedAlloc(0), nullptr);
  EXPECT_EQ(CheckedAllocZeroed(0), nullptr);
  EXPECT_EQ(CheckedAllocArray(0, 12), nullptr);
  EXPECT_EQ(CheckedAllocArray(0, -5), nullptr);  // count is tested first, whatever the size
  EXPECT_EQ(CheckedAllocArray(0, 0), nullptr);
  void* p = CheckedAlloc(16);
  EXPECT_EQ(CheckedRealloc(p, 0), nullptr);  // resizing to zero frees
  p = CheckedAlloc(16);
  EXPECT_EQ(CheckedReallocArray(p, 0, 4), nullptr);
  CheckedFree(nullptr);
}

TEST(CheckedAlloc, InvalidSizesThrow) {
  struct Case {
    int32_t count, size;
  };
  // A count of one with size zero throws, unlike a zero count. The first and fifth products, 65535
  // x 32768 = 2147450880 and 268435455 x 8 = 2147483640, fit in int32_t and still throw, so the
  // accepted limit lies below INT32_MAX.
  const Case cases[] = {{65535, 32768}, {1, 0}, {1, -1}, {-1, 4}, {0x7fffffff / 8, 8}, {0x7fffffff, 1}};
  for (const Case& c : cases) {
    EXPECT_THROW(CheckedAllocArray(c.count, c.size), AllocException) << c.count << " x " << c.size;
    EXPECT_THROW(CheckedReallocArray(nullptr, c.count, c.size), AllocException) << c.count << " x " << c.size;
  }
  EXPECT_THROW(CheckedAlloc(-1), AllocException);
  EXPECT_THROW(CheckedAllocZeroed(-1), AllocException);
  EXPECT_THROW(CheckedRealloc(nullptr, -1), AllocException);
}

TEST(CheckedAlloc, ReallocKeepsContentsAndDuplicateCopies) {
  auto* p = static_cast<char*>(CheckedAllocArray(4, 2));
  std::memcpy(p, "abcdefgh", 8);
  // Growing from 4 x 2 to 100 x 2 bytes must carry the first 8 bytes over.
  p = static_cast<char*>(CheckedReallocArray(p, 100, 2));
  EXPECT_EQ(std::memcmp(p, "abcdefgh", 8), 0);
  CheckedFree(p);
  char* d = DuplicateCString("hello");
  EXPECT_STREQ(d, "hello");
  CheckedFree(d);
}

TEST(CheckedAlloc, ZeroedBlocksReadZero) {
  // Reused heap memory as well as fresh: a block freed dirty is likely handed out again.
  for (int32_t size : {64, 4096, 1 << 20}) {
    auto* dirty = static_cast<uint8_t*>(CheckedAlloc(size));
    std::memset(dirty, 0xA5, static_cast<size_t>(size));
    CheckedFree(dirty);
    auto* p = static_cast<uint8_t*>(CheckedAllocZeroed(size));
    int32_t nonZero = 0;
    for (int32_t i = 0; i < size; ++i) nonZero += p[i] != 0;
    EXPECT_EQ(nonZero, 0) << size;
    CheckedFree(p);
  }
}
