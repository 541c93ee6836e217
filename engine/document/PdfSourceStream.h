// Base of the streams that deliver undecoded bytes (file, memory, embedded): they carry the stream dictionary
// and can make sub-streams of the same kind over a range of their data.
#pragma once

#include "engine/document/PdfStream.h"
#include "engine/document/PdfValue.h"

class PdfSourceStream : public PdfStream {
 public:
  // Takes the dictionary value over (a null pointer or a kNone value means no dictionary).
  explicit PdfSourceStream(PdfValue* dictionary);
  ~PdfSourceStream() override;

  bool IsBinary(bool last) override { return last; }
  PdfSourceStream* GetSourceStream() override { return this; }
  PdfStream* GetUnfilteredStream() override { return this; }
  PdfDictionary* GetDictionary() override;

  // A new source of the same kind over [start, start + length) when limited, else from start to the end; it
  // takes the dictionary value over. Null when this kind cannot make one.
  virtual PdfSourceStream* CreateSubStream(int start, bool limited, int length, PdfValue* dictionary) = 0;
  // Null for every source here.
  virtual const char* GetFileName() { return nullptr; }
  // The position of byte 0 of this stream.
  virtual int GetStartOffset() = 0;
  // Moves byte 0 forward by delta.
  virtual void MoveStartOffset(int delta) = 0;

 protected:
  PdfValue dictionary_;
};
