// The engine's error hook. Every part of the engine calls it where it meets a problem in its input; it shows
// and keeps nothing, and no behaviour depends on it: what happens next is up to the caller.
#pragma once

#include <cstdint>

// category: a small number (1 malformed input, 2 settings file, 4 file not opened, ...); position: the byte
// position of the problem in the input, or -1; format: a message in ByteString::AppendFormat's syntax.
void ReportError(int32_t category, int32_t position, const char* format, ...);
