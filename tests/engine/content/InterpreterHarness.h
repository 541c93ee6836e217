// Runs hand-written content streams through the content interpreter against the recording device, with
// resources written as PDF text, and gives the device calls the content caused.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ObjectFixture.h"
#include "engine/content/PdfContentInterpreter.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfValue.h"
#include "support/RecordingDevice.h"

// An interpreter whose optional-content seam answers from the property list itself: a dictionary with
// /Visible true or false decides, anything else is left to the interpreter.
class TestInterpreter : public PdfContentInterpreter {
 public:
  using PdfContentInterpreter::PdfContentInterpreter;
  using PdfContentInterpreter::SetNestedOperatorLimit;
  using PdfContentInterpreter::SetNestedType3GlyphLimit;
  using PdfContentInterpreter::SetNestedType3AreaLimit;
  using PdfContentInterpreter::SetMeshBudget;
  using PdfContentInterpreter::SetStateDepthLimits;

 protected:
  bool EvaluateOptionalContent(const PdfValue* value, bool* visible) override {
    if (!value->IsDictionary()) return false;
    PdfValue v;
    if (!value->GetDictionary()->Lookup("Visible", &v, 0)->IsBool()) return false;
    *visible = v.GetBool();
    return true;
  }
};

class InterpreterHarness {
 public:
  // A 100 by 100 point page at 72 dpi, top-down, so the CTM is [1 0 0 -1 0 100]. resources is the text of a
  // resource dictionary, or empty for none.
  explicit InterpreterHarness(const std::string& resources = "", bool makeInterpreter = true) {
    if (!resources.empty()) fixture_.Parse(resources, &resources_);
    if (makeInterpreter) Start();
  }

  // Builds the interpreter (after the caller has set the device's answers) and forgets the page set-up calls.
  void Start() {
    const PdfRect box{0, 0, 100, 100};
    interpreter_ = std::make_unique<TestInterpreter>(nullptr, &device_, 1,
                                                     resources_.IsDictionary() ? resources_.GetDictionary() : nullptr,
                                                     72, 72, &box, nullptr, 0, abortCheck_, abortData_);
    device_.Clear();
  }

  void SetAbortCheck(PdfAbortCheck check, void* data) {
    abortCheck_ = check;
    abortData_ = data;
  }

  // A content stream over the text (kept alive by the harness).
  PdfValue* Content(const std::string& text) {
    texts_.push_back(std::make_unique<std::string>(text));
    const std::string& kept = *texts_.back();
    auto value = std::make_unique<PdfValue>();
    value->InitStream(
        new PdfMemoryStream(reinterpret_cast<const uint8_t*>(kept.data()), 0, static_cast<int>(kept.size()), nullptr));
    values_.push_back(std::move(value));
    return values_.back().get();
  }

  // Runs the content as a page's contents and gives the lines logged meanwhile.
  std::string RunPage(const std::string& content) {
    device_.Clear();
    interpreter_->RunPageContents(Content(content));
    return device_.Text();
  }
  // Runs the content directly (no isolation, not top level: no final flush).
  std::string Run(const std::string& content, bool topLevel = false) {
    device_.Clear();
    interpreter_->Run(Content(content), topLevel);
    return device_.Text();
  }
  // Destroys the interpreter and gives the lines that logged.
  std::string Finish() {
    device_.Clear();
    interpreter_.reset();
    return device_.Text();
  }

  RecordingDevice& device() { return device_; }
  TestInterpreter* interpreter() { return interpreter_.get(); }
  PdfGraphicsState* state() { return interpreter_->GetState(); }

 private:
  ObjectFixture fixture_;
  RecordingDevice device_;
  PdfValue resources_;
  std::vector<std::unique_ptr<std::string>> texts_;
  std::vector<std::unique_ptr<PdfValue>> values_;
  PdfAbortCheck abortCheck_ = nullptr;
  void* abortData_ = nullptr;
  std::unique_ptr<TestInterpreter> interpreter_;
};

// Runs each case's content (a field `content`) in a fresh harness over the resources and expects the
// case's `expected` trace.
template <typename Cases>
void ExpectTraces(const Cases& cases, const std::string& resources = "") {
  for (const auto& c : cases) {
    InterpreterHarness h(resources);
    EXPECT_EQ(h.Run(c.content), c.expected) << c.content;
  }
}

// Shorthands for the lines the recording device writes on this page.
inline std::string Fill(const std::string& path) { return "FillPath ctm=[1 0 0 -1 0 100] path=[" + path + "]\n"; }
inline std::string Stroke(const std::string& path) { return "StrokePath ctm=[1 0 0 -1 0 100] path=[" + path + "]\n"; }
inline std::string Clip(const std::string& path) { return "ClipToPath ctm=[1 0 0 -1 0 100] path=[" + path + "]\n"; }
inline const char* kSquare = "M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z";
