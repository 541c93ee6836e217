/*
 * Destruction hands the wrapped stream to DeleteWrapped.
 */
#include "engine/document/PdfEmptyStream.h"

PdfEmptyStream::~PdfEmptyStream() { DeleteWrapped(); }
