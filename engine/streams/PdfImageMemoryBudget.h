// The memory one decoded image may hold while a page is drawn. Decoders refuse what would need more, and
// otherwise bound only what the data cannot back: a few bytes may validly describe a huge flat picture.
#pragma once

#include <cstdint>

struct PdfImageMemoryBudget {
#ifdef VELLUMOR_FUZZ_BUILD
  // The fuzzer stops any input that takes 2 GB, and slow ones; its inputs meet the same checks at a small scale.
  static constexpr uint64_t kBytes = uint64_t{1} << 28;
#else
  // 2 GiB: an A0 sheet scanned at 600 dpi (19,866 x 28,087 pixels) takes 70 MB at one bit a pixel and 1.67 GB
  // as 24-bit samples, about what the page's own 24-bit bitmap at that resolution needs; more than that a user
  // does not meet, and it stays within the memory of an ordinary desktop.
  static constexpr uint64_t kBytes = uint64_t{1} << 31;
#endif
};
