// Identities of the running process and thread, and starting other programs.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

uint32_t CurrentProcessId();
// The kernel's id of the calling thread, unique among the live threads of the system.
uint32_t CurrentThreadId();

// True when an executable of that name is in one of the folders of $PATH.
bool ProgramOnPath(const char* name);

// Starts program with one argument in a session of its own, with its standard input and outputs on /dev/null,
// and returns without waiting for it: the program is nobody's child here. True when it was started (a
// program that cannot be run at all gives no error here).
bool StartDetached(const char* program, const std::string& argument);

}  // namespace platform
