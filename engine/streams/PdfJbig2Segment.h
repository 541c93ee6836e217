// What the bi-level (JBIG2) decoder keeps between segments: bitmaps (pages, intermediate regions, symbols,
// patterns), symbol and pattern dictionaries and user code tables, each under its segment number.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "base/CheckedAlloc.h"
#include "engine/streams/PdfArithmeticContexts.h"

class PdfJbig2Bitmap;
struct PdfJbig2HuffmanTableEntry;

enum PdfJbig2SegmentType : int {
  kJbig2Bitmap = 0,
  kJbig2SymbolDictionary = 1,
  kJbig2PatternDictionary = 2,
  kJbig2CodeTable = 3,
};

// Region combination operators as coded in the data.
enum PdfJbig2CombinationOp : int {
  kJbig2Or = 0,
  kJbig2And = 1,
  kJbig2Xor = 2,
  kJbig2Xnor = 3,
  kJbig2Replace = 4,
};

class PdfJbig2Segment {
 public:
  explicit PdfJbig2Segment(uint32_t number) : number_(number) {}
  virtual ~PdfJbig2Segment() = default;
  PdfJbig2Segment(const PdfJbig2Segment&) = delete;
  PdfJbig2Segment& operator=(const PdfJbig2Segment&) = delete;

  virtual PdfJbig2SegmentType GetType() const = 0;
  uint32_t GetNumber() const { return number_; }
  void SetNumber(uint32_t number) { number_ = number; }

 private:
  uint32_t number_;
};

// Symbols exported by a symbol dictionary segment, with the context tables it may leave to a later dictionary.
class PdfJbig2SymbolDictionary : public PdfJbig2Segment {
 public:
  // count symbols, all null until filled; allocation failure throws AllocException.
  PdfJbig2SymbolDictionary(uint32_t number, uint32_t count);
  ~PdfJbig2SymbolDictionary() override;
  PdfJbig2SegmentType GetType() const override { return kJbig2SymbolDictionary; }

  uint32_t GetSize() const { return count_; }
  PdfJbig2Bitmap* GetBitmap(uint32_t i) const { return i < count_ ? bitmaps_[i] : nullptr; }
  void SetBitmap(uint32_t i, std::unique_ptr<PdfJbig2Bitmap> bitmap);
  // Retained tables, or null.
  std::unique_ptr<PdfArithmeticContexts> genericContexts;
  std::unique_ptr<PdfArithmeticContexts> refinementContexts;

 private:
  uint32_t count_;
  PdfJbig2Bitmap** bitmaps_;
};

// The patterns of a pattern dictionary segment, all of one size.
class PdfJbig2PatternDictionary : public PdfJbig2Segment {
 public:
  PdfJbig2PatternDictionary(uint32_t number, uint32_t count);
  ~PdfJbig2PatternDictionary() override;
  PdfJbig2SegmentType GetType() const override { return kJbig2PatternDictionary; }

  uint32_t GetSize() const { return count_; }
  PdfJbig2Bitmap* GetBitmap(uint32_t i) const { return i < count_ ? bitmaps_[i] : nullptr; }
  void SetBitmap(uint32_t i, std::unique_ptr<PdfJbig2Bitmap> bitmap);

 private:
  uint32_t count_;
  PdfJbig2Bitmap** bitmaps_;
};

// A user Huffman table from a tables segment.
class PdfJbig2CodeTable : public PdfJbig2Segment {
 public:
  PdfJbig2CodeTable(uint32_t number, CheckedUniquePtr<PdfJbig2HuffmanTableEntry> table)
      : PdfJbig2Segment(number), table_(std::move(table)) {}
  PdfJbig2SegmentType GetType() const override { return kJbig2CodeTable; }
  PdfJbig2HuffmanTableEntry* GetTable() const { return table_.get(); }

 private:
  CheckedUniquePtr<PdfJbig2HuffmanTableEntry> table_;
};
