/*
 * Restarts the bit reader on a source: the input starts over and the bit buffer is emptied.
 */
#include "engine/streams/PdfBitReader.h"

void PdfBitReader::Start(PdfStream* source) {
  input_.Start(source);
  buffer_ = 0;
  bits_ = 0;
}
