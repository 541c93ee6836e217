// The save dialog of the "Ask always" if-exists policy, which a worker thread asks for: it is shown on the
// window's thread while the worker waits for the answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class wxWindow;
struct AppContext;

// The path the user chose in place of the existing output file, or empty when they cancelled. Called on a worker
// thread, never on the window's own; it gives up with an empty answer once stop is 1, so that a window that
// stops its worker and waits for it (as its destructor does) never waits for a question it cannot show.
std::string AskSaveNameFromWorker(wxWindow* owner, const std::string& existing, int32_t type,
                                  const std::atomic<int>& stop);

// Asks whether the existing file at path may be replaced, in a yes/no message box of the context shown on the
// window's thread; no (also once stop is 1) when it may not. Called on a worker thread, as AskSaveNameFromWorker.
bool ConfirmReplaceFromWorker(wxWindow* owner, const AppContext& context, const std::string& path,
                              const std::atomic<int>& stop);
