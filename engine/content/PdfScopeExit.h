// Runs a cleanup once: when Fire is called or, at the latest, when the scope is left by an exception, so
// that the states, resource scopes and counters an interpreter run has taken are always given back. The
// normal path calls Fire, so that its failures propagate; while unwinding they cannot and are dropped.
#pragma once

#include <utility>

template <typename F>
class PdfScopeExit {
 public:
  explicit PdfScopeExit(F f) : f_(std::move(f)) {}
  ~PdfScopeExit() {
    try {
      Fire();
    } catch (...) {
    }
  }
  PdfScopeExit(const PdfScopeExit&) = delete;
  PdfScopeExit& operator=(const PdfScopeExit&) = delete;

  void Fire() {
    if (armed_) {
      armed_ = false;
      f_();
    }
  }

 private:
  F f_;
  bool armed_ = true;
};
