// The abstract byte stream every document byte is read through: source streams (file, memory, embedded) and
// chains of decoders over them. Streams are reference counted by the values that hold them.
#pragma once

#include <cstdint>

class ByteString;
class PdfDictionary;
class PdfSourceStream;
class PdfValue;

// What GetKind answers.
enum PdfStreamKind : int {
  kFile = 0,
  kAsciiHex = 1,
  kAscii85 = 2,
  kLzw = 3,
  kRunLength = 4,
  kCcittFax = 5,
  kDct = 6,
  kFlate = 7,
  kJbig2 = 8,
  kJpx = 9,
  kOther = 10,
};

// The colour mode GetImageParameters reports (only decoders that know it fill it in).
enum class PdfStreamColorMode : int {
  kNone = 0,
  kDeviceGray = 1,
  kDeviceRgb = 2,
  kDeviceCmyk = 3,
};

class PdfStream {
 public:
  PdfStream() = default;
  PdfStream(const PdfStream&) = delete;
  PdfStream& operator=(const PdfStream&) = delete;
  virtual ~PdfStream();

  virtual PdfStreamKind GetKind() = 0;
  // Starts reading from the first byte; a chain resets from the outside in.
  virtual void Reset() = 0;
  // Ends reading; undoes what Reset set up.
  virtual void Close();
  // Next byte 0..255, or -1 at the end.
  virtual int ReadChar() = 0;
  // Next byte without consuming it, or -1.
  virtual int PeekChar() = 0;
  // Next undecoded byte for a predictor; -1 for streams that have none.
  virtual int ReadRawChar();
  // Up to n bytes into buffer; returns the count, fewer only at the end (0 for n <= 0).
  virtual int ReadBlock(uint8_t* buffer, int n);
  // One line without its terminator (LF, CR or CR LF), at most size - 1 bytes, NUL-terminated; null at the end
  // or for a negative size.
  virtual char* ReadLine(char* buffer, int size);
  // Position of the next byte.
  virtual int GetPosition() = 0;
  // dir >= 0: to the absolute position pos; dir < 0: pos bytes before the end.
  virtual void SetPosition(int pos, int dir) = 0;
  // New string with the PostScript filter text of this stage (owned by the caller), or null.
  virtual ByteString* GetPostScriptFilter(int level, const char* indent);
  // Whether the undecoded source data is binary; sources answer `last`.
  virtual bool IsBinary(bool last) = 0;
  // The source stream under the chain.
  virtual PdfSourceStream* GetSourceStream() = 0;
  // The stream below every decoder.
  virtual PdfStream* GetUnfilteredStream() = 0;
  // The stream's dictionary (not counted), or null.
  virtual PdfDictionary* GetDictionary() = 0;
  virtual int IsEncoder();
  // Image facts only some decoders know; the default leaves both untouched.
  virtual void GetImageParameters(int* bits, PdfStreamColorMode* colorMode);
  // The stream this one wraps, or null.
  virtual PdfStream* GetWrappedStream();

  // Wraps stream in the decoders its dictionary names (Filter/F with DecodeParms/DP), the first name innermost,
  // and returns the outermost stage. The dictionary value is only read. Built with the decoders, in the
  // stream-decoding layer (engine/streams/PdfFilterFactory.cpp), as MakeFilter is.
  static PdfStream* AddFilters(PdfStream* stream, PdfValue* dictionary);
  // One decoding stage named by a filter name (long or abbreviated) around stream; unknown names give an
  // always-empty stage.
  static PdfStream* MakeFilter(const char* name, PdfStream* stream, PdfValue* parameters);

  // Reference count: 1 at construction, changed by the values that hold the stream.
  int refCount = 1;
  void AddRef() { ++refCount; }
  // Drops one reference and deletes the stream when none is left.
  void Release() {
    if (--refCount <= 0) delete this;
  }
};
