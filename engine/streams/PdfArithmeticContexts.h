// Adaptive probability states for the arithmetic decoder: one byte per context, (state index << 1) | MPS.
// Callers own the tables and reset, copy or keep them between decoding runs.
#pragma once

#include <cstdint>
#include <memory>

class PdfArithmeticContexts {
 public:
  // size contexts, all in state 0 with MPS 0; allocation failure throws AllocException.
  explicit PdfArithmeticContexts(int size);
  ~PdfArithmeticContexts();
  PdfArithmeticContexts(const PdfArithmeticContexts&) = delete;
  PdfArithmeticContexts& operator=(const PdfArithmeticContexts&) = delete;

  // Every context back to state 0, MPS 0.
  void Reset();
  // A new table with the same size and contents.
  std::unique_ptr<PdfArithmeticContexts> Copy() const;
  // Copies this table's size worth of entries from other (callers pass tables of equal size).
  void CopyFrom(const PdfArithmeticContexts* other);
  // Gives context cx the state index and MPS.
  void SetEntry(int cx, int state, int mps) { table_[cx] = static_cast<uint8_t>((state << 1) + mps); }
  int GetSize() const { return size_; }

  uint8_t* Data() { return table_; }

 private:
  int size_;
  uint8_t* table_;
};
