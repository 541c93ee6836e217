/*
 * Averages a gray mask down to a grid of at most its own size. Source rows arrive in order through
 * AddRow, which adds each value into its column cell's running sum and, once rows reach a new row
 * of cells, writes the previous cell row's averages into pixels_. Finish flushes the last cell
 * row, so it must follow the final AddRow.
 */
#include "engine/raster/RasterReducedMask.h"

#include <algorithm>

namespace {

// The cell of source index i when n source values are shared out among cells (cells differ by at most one).
int32_t CellOf(int64_t i, int64_t cells, int64_t n) { return static_cast<int32_t>(i * cells / n); }

}  // namespace

// Each dimension is clamped to 1 up to the source size, so no cell lacks source columns. Example:
// 5 source columns into 2 cells gives cells 0,0,0,1,1, so cellColumns_ holds 3 and 2.
RasterReducedMask::RasterReducedMask(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height,
                                     int32_t objectNumber, int32_t generation)
    : sourceWidth_(sourceWidth),
      sourceHeight_(sourceHeight),
      width_(std::clamp(width, 1, std::max(sourceWidth, 1))),
      height_(std::clamp(height, 1, std::max(sourceHeight, 1))),
      objectNumber_(objectNumber),
      generation_(generation),
      columnCell_(static_cast<size_t>(std::max(sourceWidth, 0))),
      cellColumns_(static_cast<size_t>(width_)),
      sums_(static_cast<size_t>(width_)),
      pixels_(static_cast<size_t>(int64_t{width_} * height_)) {
  for (int32_t x = 0; x < sourceWidth_; ++x) {
    columnCell_[x] = CellOf(x, width_, sourceWidth_);
    ++cellColumns_[columnCell_[x]];
  }
}

void RasterReducedMask::AddRow(const uint8_t* gray) {
  if (rowsIn_ >= sourceHeight_) return;
  const int32_t cell = CellOf(rowsIn_, height_, sourceHeight_);
  // Sums belong to one cell row, so they are written out before rows of the next one are added.
  if (cell != cellRow_) FlushCellRow();
  cellRow_ = cell;
  uint64_t* sums = sums_.data();
  const int32_t* cells = columnCell_.data();
  for (int32_t x = 0; x < sourceWidth_; ++x) sums[cells[x]] += gray[x];
  ++cellRowRows_;
  ++rowsIn_;
}

void RasterReducedMask::FlushCellRow() {
  if (cellRowRows_ > 0) {
    // Every source row of the cell counts, so rows that never came count as 0.
    auto firstRow = [this](int64_t cell) { return (cell * sourceHeight_ + height_ - 1) / height_; };
    // firstRow(c) is the ceiling of c * sourceHeight / height. Example: 5 rows into 2 gives first
    // rows 0, 3 and 5, so the cells cover 3 and 2 rows.
    const uint64_t rows = static_cast<uint64_t>(firstRow(cellRow_ + 1) - firstRow(cellRow_));
    uint8_t* out = pixels_.data() + static_cast<int64_t>(cellRow_) * width_;
    for (int32_t c = 0; c < width_; ++c) {
      const uint64_t count = static_cast<uint64_t>(cellColumns_[c]) * rows;
      // Rounded mean; a cell with no source pixels reads 0.
      out[c] = count ? static_cast<uint8_t>((sums_[c] + count / 2) / count) : 0;
    }
  }
  std::fill(sums_.begin(), sums_.end(), 0);
  cellRowRows_ = 0;
}

void RasterReducedMask::Finish() { FlushCellRow(); }

bool RasterReducedMask::Serves(int32_t objectNumber, int32_t generation, int32_t sourceWidth, int32_t sourceHeight,
                               int32_t width, int32_t height) const {
  // A negative object number never matches, and a larger reduction also serves a smaller request.
  return objectNumber >= 0 && objectNumber == objectNumber_ && generation == generation_ &&
         sourceWidth == sourceWidth_ && sourceHeight == sourceHeight_ && width_ >= width && height_ >= height;
}
