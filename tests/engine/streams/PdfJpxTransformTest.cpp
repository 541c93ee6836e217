// The inverse wavelet levels against a plain reading of the lifting formulas with symmetric extension, for
// every short length and both origin parities, where the extension is easiest to get wrong.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "engine/streams/PdfJpxTransform.h"

namespace {

// Index of position k of a signal over [i0, i1) under whole-sample symmetric extension.
int Extended(int k, int i0, int i1) {
  const int n = i1 - i0;
  if (n == 1) return 0;
  const int period = 2 * (n - 1);
  int m = (k - i0) % period;
  if (m < 0) m += period;
  return m < n ? m : period - m;
}

// One-dimensional synthesis of interleaved y (absolute positions i0 .. i1 - 1), reversible.
std::vector<int> Reference53(const std::vector<int>& y, int i0) {
  const int n = static_cast<int>(y.size()), i1 = i0 + n;
  if (n == 1) return {(i0 & 1) ? y[0] / 2 : y[0]};
  auto yx = [&](int k) { return y[Extended(k, i0, i1)]; };
  auto even = [&](int k) { return yx(k) - static_cast<int>(std::floor((yx(k - 1) + yx(k + 1) + 2) / 4.0)); };
  std::vector<int> x(n);
  for (int k = i0; k < i1; ++k) {
    x[k - i0] = (k & 1) ? yx(k) + static_cast<int>(std::floor((even(k - 1) + even(k + 1)) / 2.0)) : even(k);
  }
  return x;
}

// The same, irreversible, through the four lifting steps and the scaling, in double precision.
std::vector<double> Reference97(const std::vector<double>& y, int i0) {
  const int n = static_cast<int>(y.size()), i1 = i0 + n;
  if (n == 1) return {(i0 & 1) ? y[0] / 2 : y[0]};
  const double k = 1.230174104914001, alpha = -1.586134342059924, beta = -0.052980118572961,
               gamma = 0.882911075530934, delta = 0.443506852043971;
  // Values over a margin wide enough for the four steps.
  const int lo = i0 - 8, hi = i1 + 8;
  std::vector<double> v(hi - lo);
  for (int p = lo; p < hi; ++p) v[p - lo] = y[Extended(p, i0, i1)] * ((p & 1) ? 1 / k : k);
  auto step = [&](int parity, double f) {
    std::vector<double> w = v;
    for (int p = lo + 1; p < hi - 1; ++p) {
      if ((p & 1) == parity) w[p - lo] = v[p - lo] - f * (v[p - 1 - lo] + v[p + 1 - lo]);
    }
    v = w;
  };
  step(0, delta);
  step(1, gamma);
  step(0, beta);
  step(1, alpha);
  return std::vector<double>(v.begin() + (i0 - lo), v.begin() + (i1 - lo));
}

// Splits an interleaved line into its low and high halves as the codestream holds them.
template <typename T>
std::vector<T> Deinterleave(const std::vector<T>& y, int i0) {
  std::vector<T> low, high;
  for (size_t i = 0; i < y.size(); ++i) (((i0 + static_cast<int>(i)) & 1) ? high : low).push_back(y[i]);
  low.insert(low.end(), high.begin(), high.end());
  return low;
}

int LowCount(int n, int i0) { return (n + ((i0 & 1) ? 0 : 1)) / 2; }

TEST(PdfJpxTransform, ReversibleLevelMatchesTheLiftingFormulas) {
  std::mt19937 rng(4);
  JpxVector<int32_t> line;
  for (int n = 1; n <= 12; ++n) {
    for (int i0 : {0, 1, 6, 7}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " origin " << i0);
      std::vector<int> y(n);
      for (int& v : y) v = static_cast<int>(rng() % 512) - 256;
      const std::vector<int> expected = Reference53(y, i0);
      // As a row (one row high) and as a column (one column wide).
      const std::vector<int> split = Deinterleave(y, i0);
      std::vector<int32_t> row(split.begin(), split.end());
      jpxtransform::InverseLevel53(row.data(), n, n, 1, LowCount(n, i0), 1, (i0 & 1) == 0, true, &line);
      EXPECT_EQ(std::vector<int>(row.begin(), row.end()), expected);
      std::vector<int32_t> column(split.begin(), split.end());
      jpxtransform::InverseLevel53(column.data(), 1, 1, n, 1, LowCount(n, i0), true, (i0 & 1) == 0, &line);
      EXPECT_EQ(std::vector<int>(column.begin(), column.end()), expected);
    }
  }
}

// A damaged codestream can give coefficients anywhere in the int range: the lifting sums then wrap around
// (the sanitizer build stops on an overflow), the same way along rows as down column batches.
TEST(PdfJpxTransform, ReversibleLevelOnExtremeCoefficients) {
  const int32_t big = INT32_MAX, small = INT32_MIN;
  const std::vector<std::vector<int32_t>> lines = {
      {big, big, big, big, big},
      {small, small, small, small, small, small},
      {big, small, big, small, big, small, big},
      {-1087569934, -1087569934, -1087569934, 1087569934, 0, -1087569934, 7, -1087569934},
  };
  JpxVector<int32_t> line;
  for (const std::vector<int32_t>& values : lines) {
    const int n = static_cast<int>(values.size());
    for (int i0 : {0, 1}) {
      std::vector<int32_t> row = values, column = values;
      jpxtransform::InverseLevel53(row.data(), n, n, 1, LowCount(n, i0), 1, (i0 & 1) == 0, true, &line);
      jpxtransform::InverseLevel53(column.data(), 1, 1, n, 1, LowCount(n, i0), true, (i0 & 1) == 0, &line);
      EXPECT_EQ(row, column) << "n " << n << " origin " << i0;
    }
  }
  // Four levels over a square of large values, as a picture with four decomposition levels has them: the
  // same as each level's rows one at a time, then its columns one at a time.
  std::vector<int32_t> square(16 * 16);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i % 3) ? big - static_cast<int32_t>(i) : small;
  std::vector<int32_t> separate = square;
  for (int size : {2, 4, 8, 16}) {
    jpxtransform::InverseLevel53(square.data(), 16, size, size, size / 2, size / 2, true, true, &line);
    for (int y = 0; y < size; ++y) {
      jpxtransform::InverseLevel53(separate.data() + y * 16, 16, size, 1, size / 2, 1, true, true, &line);
    }
    for (int x = 0; x < size; ++x) {
      jpxtransform::InverseLevel53(separate.data() + x, 16, 1, size, 1, size / 2, true, true, &line);
    }
  }
  EXPECT_EQ(square, separate);
}

TEST(PdfJpxTransform, IrreversibleLevelMatchesTheLiftingFormulas) {
  std::mt19937 rng(9);
  JpxVector<float> line;
  for (int n = 1; n <= 12; ++n) {
    for (int i0 : {0, 1, 4, 5}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " origin " << i0);
      std::vector<double> y(n);
      for (double& v : y) v = static_cast<double>(rng() % 2000) / 10.0 - 100;
      const std::vector<double> expected = Reference97(y, i0);
      const std::vector<double> split = Deinterleave(y, i0);
      std::vector<float> row(split.begin(), split.end());
      jpxtransform::InverseLevel97(row.data(), n, n, 1, LowCount(n, i0), 1, (i0 & 1) == 0, true, &line);
      std::vector<float> column(split.begin(), split.end());
      jpxtransform::InverseLevel97(column.data(), 1, 1, n, 1, LowCount(n, i0), true, (i0 & 1) == 0, &line);
      for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(row[i], expected[i], 1e-3) << i;
        EXPECT_NEAR(column[i], expected[i], 1e-3) << i;
      }
    }
  }
}

}  // namespace
