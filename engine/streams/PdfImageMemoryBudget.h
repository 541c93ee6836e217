// The memory one decoded image may hold while a page is drawn. Decoders refuse what would need more, and
// otherwise bound only what the data cannot back: a few bytes may validly describe a huge flat picture.
#pragma once

#include <cstdint>

struct PdfImageMemoryBudget {
#ifdef VELLUMOR_FUZZ_BUILD
  // The fuzzer stops any input that takes 2 GB, and slow ones; its inputs meet the same checks at a small scale.
  static constexpr uint64_t kBytes = uint64_t{1} << 28;
#else
  // 2 GiB, about what an A0 sheet scanned at 600 dpi (19,866 x 28,087 pixels) takes as 24-bit samples (1.67 GB)
  // and what its page bitmap takes at that resolution: the largest page a user meets, still within the memory
  // of an ordinary desktop. A bi-level sheet of that size takes 70 MB.
  static constexpr uint64_t kBytes = uint64_t{1} << 31;
#endif
};
