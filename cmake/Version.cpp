// Keeps the library non-empty and gives every program one place to read the version from.
extern "C" const char* VellumorVersion() { return VELLUMOR_VERSION; }
