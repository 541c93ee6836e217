#include "engine/raster/RasterHalftone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/raster/RasterTypes.h"

namespace {

// The settings that decide a matrix, after limiting, as the key of the recent-matrix cache.
struct ScreenKey {
  int32_t kind, size, radius;
  double gamma, black, white;
  bool operator==(const ScreenKey& o) const {
    return kind == o.kind && size == o.size && radius == o.radius && gamma == o.gamma && black == o.black &&
           white == o.white;
  }
};

// The last matrices built, so that each page (and each saved state) does not build its screen again: the
// stochastic construction is quadratic in the cells.
class RecentScreens {
 public:
  static RecentScreens& Get() {
    static RecentScreens screens;
    return screens;
  }
  std::shared_ptr<uint8_t> Find(const ScreenKey& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& e : entries_) {
      if (e.matrix && e.key == key) return e.matrix;
    }
    return nullptr;
  }
  void Add(const ScreenKey& key, std::shared_ptr<uint8_t> matrix) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[next_] = {key, std::move(matrix)};
    next_ = (next_ + 1) % kEntries;
  }

 private:
  static constexpr int32_t kEntries = 4;
  struct Entry {
    ScreenKey key{};
    std::shared_ptr<uint8_t> matrix;
  };
  std::mutex mutex_;
  Entry entries_[kEntries];
  int32_t next_ = 0;
};

double Bounded(double v, double lo, double hi, double fallback) {
  if (std::isnan(v)) return fallback;
  return std::clamp(v, lo, hi);
}

}  // namespace

RasterHalftone::RasterHalftone(const RasterHalftoneSettings* settings) {
  const RasterHalftoneSettings s = settings ? *settings : RasterHalftoneSettings{};
  radius_ = std::clamp(s.dotRadius, 0, kMaxSize / 2);
  while (size_ < s.size && size_ < kMaxSize) {
    size_ *= 2;
    ++log2Size_;
  }
  if (s.kind == kStochasticClustered) {
    while (size_ < 2 * radius_ && size_ < kMaxSize) {
      size_ *= 2;
      ++log2Size_;
    }
  }
  sizeMask_ = size_ - 1;
  gamma_ = Bounded(s.gamma, 1.0 / 64, 64.0, 1.0);
  blackLevel_ = Bounded(s.blackThreshold, 0.0, 1.0, 0.0);
  whiteLevel_ = Bounded(s.whiteThreshold, 0.0, 1.0, 1.0);
  kind_ = s.kind == kClustered || s.kind == kStochasticClustered ? s.kind : kDispersed;
}

const uint8_t* RasterHalftone::Build() const {
  const ScreenKey key{kind_, size_, kind_ == kStochasticClustered ? radius_ : 0, gamma_, blackLevel_, whiteLevel_};
  storage_ = RecentScreens::Get().Find(key);
  if (storage_) {
    matrix_ = storage_.get();
    return matrix_;
  }
  std::shared_ptr<uint8_t> storage(CheckedAllocArrayOf<uint8_t>(size_ * size_), [](uint8_t* p) { CheckedFree(p); });
  matrix_ = storage.get();
  try {
    switch (kind_) {
      case kClustered:
        BuildClustered();
        break;
      case kStochasticClustered:
        BuildStochastic(radius_);
        break;
      default:
        BuildDispersed(size_ / 2, size_ / 2, 1, size_ / 2, 1);
        break;
    }
  } catch (...) {
    matrix_ = nullptr;  // a matrix half built is never read
    throw;
  }

  int32_t black = static_cast<int32_t>(std::floor(blackLevel_ * 255 + 0.5));
  int32_t white = static_cast<int32_t>(std::floor(whiteLevel_ * 255 + 0.5));
  // Both levels stay within 1..255 so that every entry does: gray 0 always black, 255 always white.
  if (black < 1) black = 1;
  if (white < 1) white = 1;
  if (white > 255) white = 255;
  for (int32_t i = 0; i < size_ * size_; ++i) {
    // gamma > 0 keeps pow() within 0..1, so u fits a byte.
    int32_t u = static_cast<uint8_t>(std::floor(std::pow(matrix_[i] * (1.0 / 255), gamma_) * 255 + 0.5));
    if (u < black) {
      u = black;
    } else if (u >= white) {
      u = white;
    }
    matrix_[i] = static_cast<uint8_t>(u);
  }
  storage_ = std::move(storage);
  RecentScreens::Get().Add(key, storage_);
  return matrix_;
}

RasterHalftone::RasterHalftone(const RasterHalftone& other) = default;

RasterHalftone::~RasterHalftone() = default;

void RasterHalftone::BuildDispersed(int32_t i, int32_t j, int32_t val, int32_t delta, int32_t offset) const {
  if (delta == 0) {
    matrix_[(i << log2Size_) + j] = static_cast<uint8_t>(1 + (254 * (val - 1)) / (size_ * size_ - 1));
    return;
  }
  const int32_t half = delta / 2, next = 4 * offset;
  BuildDispersed(i, j, val, half, next);
  BuildDispersed((i + delta) % size_, (j + delta) % size_, val + offset, half, next);
  BuildDispersed((i + delta) % size_, j, val + 2 * offset, half, next);
  BuildDispersed((i + 2 * delta) % size_, (j + delta) % size_, val + 3 * offset, half, next);
}

void RasterHalftone::BuildClustered() const {
  const int32_t h = size_ / 2;
  const int32_t cells = size_ * h;
  std::memset(matrix_, 0, static_cast<size_t>(size_) * size_);
  RasterScratch<double> dist(cells);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < h; ++x) {
      double u, v;
      if (x + y < h - 1) {
        u = x + 0.5;
        v = y + 0.5;
      } else {
        u = x + 0.5 - h;
        v = y + 0.5 - h;
      }
      dist[y * h + x] = u * u + v * v;
      if (x < y) {
        u = x + 0.5;
        v = y + 0.5 - h;
      } else {
        u = x + 0.5 - h;
        v = y + 0.5;
      }
      dist[(h + y) * h + x] = u * u + v * v;
    }
  }
  // Taking, again and again, the farthest free cell (the first one in scan order on ties) is the same as
  // a stable sort by descending distance.
  RasterScratch<int32_t> order(cells);
  for (int32_t i = 0; i < cells; ++i) order[i] = i;
  std::stable_sort(order.get(), order.get() + cells, [&dist](int32_t a, int32_t b) { return dist[a] > dist[b]; });
  const int32_t denom = 2 * cells - 1;
  for (int32_t i = 0; i < cells; ++i) {
    const int32_t x = order[i] % h, y = order[i] / h;
    matrix_[(y << log2Size_) + x] = static_cast<uint8_t>(1 + (254 * (2 * i)) / denom);
    const int32_t py = y < h ? y + h : y - h;
    matrix_[(py << log2Size_) + x + h] = static_cast<uint8_t>(1 + (254 * (2 * i + 1)) / denom);
  }
}

void RasterHalftone::BuildStochastic(int32_t radius) const {
  const int32_t size = size_;
  const int32_t cells = size * size;

  // The same pseudo-random sequence every time, so that equal settings give equal screens.
  uint32_t state = 123;
  auto next = [&state]() -> int32_t {
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7fff);
  };
  RasterScratch<int32_t> points(cells);  // cell numbers y * size + x
  for (int32_t i = 0; i < cells; ++i) points[i] = i;
  for (int32_t i = 0; i < cells; ++i) {
    const int32_t j = i + static_cast<int32_t>(static_cast<int64_t>(next()) * (cells - i) / 32768);
    std::swap(points[i], points[j]);
  }

  const int32_t t = radius + 1;
  RasterScratch<uint8_t> stencil(t * t);
  for (int32_t y = 0; y < t; ++y) {
    for (int32_t x = 0; x < t; ++x) stencil[y * t + x] = x * y <= radius * radius;
  }

  // Dots: every shuffled cell not yet covered by an earlier dot's stencil.
  RasterScratch<uint8_t> covered(cells);
  std::memset(covered.get(), 0, static_cast<size_t>(cells));
  RasterScratch<int32_t> dotAt(cells);  // dot index of a cell that is a dot, else -1
  int32_t* dots = nullptr;
  int32_t dotCount = 0, dotCapacity = 0;
  struct DotList {
    int32_t** p;
    ~DotList() { CheckedFree(*p); }
  } dotGuard{&dots};
  for (int32_t i = 0; i < cells; ++i) dotAt[i] = -1;
  for (int32_t k = 0; k < cells; ++k) {
    const int32_t x = points[k] % size, y = points[k] / size;
    if (covered[points[k]]) continue;
    if (dotCount == dotCapacity) {
      dotCapacity = RasterGrowCapacity(dotCapacity, static_cast<int64_t>(dotCount) + 1, 32);
      dots = CheckedReallocArrayOf<int32_t>(dots, dotCapacity);
    }
    dotAt[points[k]] = dotCount;
    dots[dotCount++] = points[k];
    for (int32_t yy = 0; yy < t; ++yy) {
      for (int32_t xx = 0; xx < t; ++xx) {
        if (!stencil[yy * t + xx]) continue;
        const int32_t xp = (x + xx) % size, xm = (x - xx + size) % size;
        const int32_t yp = (y + yy) % size, ym = (y - yy + size) % size;
        covered[yp * size + xp] = covered[yp * size + xm] = covered[ym * size + xp] = covered[ym * size + xm] = 1;
      }
    }
  }

  // Each cell belongs to its nearest dot on the wrapping matrix, the earliest dot on ties.
  auto distance = [size](int32_t a, int32_t b) {
    int32_t dx = std::abs(a % size - b % size), dy = std::abs(a / size - b / size);
    if (size - dx < dx) dx = size - dx;
    if (size - dy < dy) dy = size - dy;
    return dx * dx + dy * dy;
  };
  RasterScratch<int32_t> owner(cells);
  RasterScratch<int32_t> dist(cells);
  for (int32_t c = 0; c < cells; ++c) {
    if (dotAt[c] >= 0) {
      owner[c] = dotAt[c];  // distance 0: no other dot can be as near
      dist[c] = 0;
      continue;
    }
    int32_t best = 0, bestDist = distance(c, dots[0]);
    for (int32_t d = 1; d < dotCount; ++d) {
      const int32_t dd = distance(c, dots[d]);
      if (dd < bestDist) {
        bestDist = dd;
        best = d;
      }
    }
    owner[c] = best;
    dist[c] = bestDist;
  }

  // Group the cells by dot, keeping row-major order within a dot, then rank them by distance.
  RasterScratch<int32_t> start(dotCount + 1);
  for (int32_t d = 0; d <= dotCount; ++d) start[d] = 0;
  for (int32_t c = 0; c < cells; ++c) ++start[owner[c] + 1];
  for (int32_t d = 0; d < dotCount; ++d) start[d + 1] += start[d];
  RasterScratch<int32_t> fill(dotCount);
  for (int32_t d = 0; d < dotCount; ++d) fill[d] = start[d];
  RasterScratch<int32_t> grouped(cells);
  for (int32_t c = 0; c < cells; ++c) grouped[fill[owner[c]]++] = c;
  for (int32_t d = 0; d < dotCount; ++d) {
    int32_t* first = grouped.get() + start[d];
    const int32_t n = start[d + 1] - start[d];
    std::stable_sort(first, first + n, [&dist](int32_t a, int32_t b) { return dist[a] < dist[b]; });
    for (int32_t j = 0; j < n; ++j) {
      // A dot of a single cell (dot radius 0) is all centre.
      matrix_[first[j]] = static_cast<uint8_t>(n > 1 ? 255 - (254 * j) / (n - 1) : 255);
    }
  }
}
