// Identities of the running process and thread.
#pragma once

#include <cstdint>

namespace platform {

uint32_t CurrentProcessId();
// The kernel's id of the calling thread, unique among the live threads of the system.
uint32_t CurrentThreadId();

}  // namespace platform
