// The threshold matrix with which 1-bit output turns a gray value into black or white: a dispersed
// (ordered) matrix, a clustered-dot matrix or a stochastic clustered-dot matrix. A matrix is built when it is
// first read (anti-aliased colour and gray output never read one) and never changes after: copies share
// it, and the last few built are kept for the next screen with the same settings.
#pragma once

#include <cstdint>
#include <memory>

enum RasterHalftoneKind : int32_t {
  kDispersed = 0,
  kClustered = 1,
  kStochasticClustered = 2,
};

// Filled by the raster device; the defaults are those used when no record is given.
struct RasterHalftoneSettings {
  RasterHalftoneKind kind = kDispersed;
  int32_t size = 2;             // wanted matrix size in pixels
  int32_t dotRadius = 2;        // dot radius of the stochastic construction
  double gamma = 1.0;           // exponent applied to every threshold
  double blackThreshold = 0.0;  // lowest threshold, as a fraction of 255
  double whiteThreshold = 1.0;  // highest threshold, as a fraction of 255
};

class RasterHalftone {
 public:
  // Largest matrix built, whatever the settings ask: the stochastic build is quadratic in the cells.
  static constexpr int32_t kMaxSize = 128;

  // Builds the matrix from the settings, or from the defaults when settings is null. The size is rounded
  // up to a power of two between 2 and kMaxSize, the dot radius kept within 0..kMaxSize / 2, the gamma
  // within 1/64..64 (NaN gives 1) and the thresholds within 0..1.
  explicit RasterHalftone(const RasterHalftoneSettings* settings);
  RasterHalftone(const RasterHalftone& other);
  RasterHalftone& operator=(const RasterHalftone&) = delete;
  ~RasterHalftone();

  // Row-major, size x size entries, each 1..255; row r starts at r << log2Size.
  const uint8_t* GetMatrix() const { return matrix_ ? matrix_ : Build(); }
  int32_t GetSize() const { return size_; }
  int32_t GetSizeMask() const { return sizeMask_; }
  int32_t GetLog2Size() const { return log2Size_; }
  // A gray value below the threshold of pixel (x, y) is black (clear bit), at or above it white.
  uint8_t Threshold(int32_t x, int32_t y) const {
    return GetMatrix()[((y & sizeMask_) << log2Size_) + (x & sizeMask_)];
  }

 private:
  // Finds the matrix among the recent ones or builds it; returns it.
  const uint8_t* Build() const;
  void BuildDispersed(int32_t i, int32_t j, int32_t val, int32_t delta, int32_t offset) const;
  void BuildClustered() const;
  void BuildStochastic(int32_t radius) const;

  mutable std::shared_ptr<uint8_t> storage_;  // owns the matrix once built
  mutable uint8_t* matrix_ = nullptr;          // written only while Build builds it
  int32_t size_ = 2;
  int32_t sizeMask_ = 1;
  int32_t log2Size_ = 1;
  // The settings after limiting.
  RasterHalftoneKind kind_ = kDispersed;
  int32_t radius_ = 0;
  double gamma_ = 1.0, blackLevel_ = 0.0, whiteLevel_ = 1.0;
};
