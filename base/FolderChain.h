// Makes an output folder with every missing folder above it, and says why when it cannot be made, so that a
// run names the folder and the system's reason instead of failing every page in it.
#pragma once

#include <string>

// Makes folder (a trailing "/" is allowed) and every folder above it that is missing. 0 when it is a folder
// afterwards; else the system's error number of the first level that could not be made (ENOTDIR where something
// that is not a folder holds a level's name).
int MakeFolderChain(const std::string& folder);

// The system's words for error, safe on any thread.
std::string SystemErrorText(int error);
