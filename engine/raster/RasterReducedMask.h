// A gray soft mask reduced while it is read: rows of the full-size mask go in one by one, and each cell of a
// grid laid over them becomes the average of its samples. A mask far finer than the device can show is then
// kept small, and an image drawn again and again reuses it without decoding its mask again.
#pragma once

#include <cstdint>
#include <vector>

class RasterReducedMask {
 public:
  // A sourceWidth x sourceHeight mask reduced to width x height (each at least 1, at most the source's).
  // Identity of the mask: its image's object number and generation (-1 for none).
  RasterReducedMask(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height, int32_t objectNumber,
                    int32_t generation);

  // Adds the next source row of sourceWidth gray bytes. Rows past the source height are ignored.
  void AddRow(const uint8_t* gray);
  // Ends the input; rows that never came count as 0 (transparent), as a short mask stream leaves them.
  void Finish();

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  const uint8_t* Row(int32_t y) const { return pixels_.data() + static_cast<int64_t>(y) * width_; }
  // Whether this mask serves a draw of that image's mask reduced to at least width x height.
  bool Serves(int32_t objectNumber, int32_t generation, int32_t sourceWidth, int32_t sourceHeight, int32_t width,
              int32_t height) const;
  int64_t ByteSize() const { return static_cast<int64_t>(pixels_.size()); }

 private:
  // Writes the averages of the cell row being summed and starts the next.
  void FlushCellRow();

  int32_t sourceWidth_, sourceHeight_, width_, height_;
  int32_t objectNumber_, generation_;
  std::vector<int32_t> columnCell_;    // the cell column of each source column
  std::vector<int32_t> cellColumns_;   // source columns per cell column
  std::vector<uint64_t> sums_;         // of the cell row being summed
  std::vector<uint8_t> pixels_;
  int32_t rowsIn_ = 0;      // source rows added
  int32_t cellRow_ = 0;     // the cell row being summed
  int32_t cellRowRows_ = 0; // source rows summed into it
};
