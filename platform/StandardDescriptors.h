// A program started with its standard input, output or error closed (`>&-`, `<&-`, a careless parent) would hand
// those numbers to the first files, pipes and sockets it makes, and then print into them or read from them. The
// programs fill the gaps with the null device before anything else makes a descriptor.
#pragma once

namespace platform {

// Opens the null device (reading and writing) on each of descriptors 0, 1 and 2 that is closed, so that no file
// of the program takes those numbers. When the null device cannot be opened (a bare chroot), the gap is held by
// a descriptor that reads and writes nothing, as a closed one would. False when a gap could not be filled.
bool OpenStandardDescriptors();

}  // namespace platform
