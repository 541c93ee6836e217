// Runs a cleanup once: when Fire is called or, at the latest, when the scope is left (also by an exception),
// so that states, resource scopes and counters an interpreter run has taken are always given back.
#pragma once

#include <utility>

template <typename F>
class PdfScopeExit {
 public:
  explicit PdfScopeExit(F f) : f_(std::move(f)) {}
  ~PdfScopeExit() { Fire(); }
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
