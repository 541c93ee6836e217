#!/usr/bin/env bash
# Builds the windowed program's tests with ThreadSanitizer and runs them: the batch and hot-folder workers and
# the window thread must never race. The suppressions cover only the desktop libraries under the toolkit, which
# are not built with the sanitizer; G_SLICE=always-malloc keeps GLib's own allocator from hiding hand-overs.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cmake -S "$top" --preset tsan
cmake --build "$top/build/tsan" --target test_gui test_gui_window -j "$(nproc)"
export G_SLICE=always-malloc
export TSAN_OPTIONS="halt_on_error=1 detect_deadlocks=0 suppressions=$top/tests/gui/window/tsan.supp"
"$top/build/tsan/bin/test_gui" --gtest_filter='BatchWorker*:HotFolderWorker*'
"$top/build/tsan/bin/test_gui_window"
