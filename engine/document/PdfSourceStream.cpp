/*
 * Keeps the dictionary a source stream takes over at construction; GetDictionary returns null
 * unless that value is a dictionary.
 */
#include "engine/document/PdfSourceStream.h"

#include <utility>

PdfSourceStream::PdfSourceStream(PdfValue* dictionary) {
  if (dictionary) dictionary_ = std::move(*dictionary);
}

PdfSourceStream::~PdfSourceStream() = default;

PdfDictionary* PdfSourceStream::GetDictionary() {
  return dictionary_.IsDictionary() ? dictionary_.GetDictionary() : nullptr;
}
