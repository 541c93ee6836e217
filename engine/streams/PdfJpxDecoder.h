// The engine's own decoder for the JPXDecode filter: a JPEG 2000 image given as a JP2 file or as a bare
// codestream, decoded whole on Reset and delivered row by row with the components of a sample together, each
// packed at its own depth: its precision when that is 1, 2, 4, 8 or 16 bits (16-bit samples most significant
// byte first), else scaled up to the next of these depths, which image samples are read at.
#pragma once

#include <cstdint>

#include "engine/streams/PdfJpxCodestream.h"
#include "engine/streams/PdfRowDecoder.h"

class PdfJpxDecoder : public PdfRowDecoder<PdfJpxDecoder> {
 public:
  explicit PdfJpxDecoder(PdfStream* wrapped);
  ~PdfJpxDecoder() override;

  PdfStreamKind GetKind() override { return kJpx; }
  void Reset() override;
  void Close() override;
  ByteString* GetPostScriptFilter(int level, const char* indent) override;
  bool IsBinary(bool last) override;
  // Bits per component and colour mode from the image header and colour box (colr), else the codestream.
  void GetImageParameters(int* bits, PdfStreamColorMode* colorMode) override;

  // Delivers only the first n components from the next Reset on (n < 1: all of them): a PDF colour space that
  // describes fewer components than the data carry (colour plus alpha) reads just the colour. A JP2 palette
  // image whose colour space asks for more components than the codestream has is delivered through its
  // palette, as the colours it stands for.
  void SetComponentLimit(int n) { componentLimit_ = n; }
  // The depth a component of the given precision is delivered at.
  static int DeliveredBits(int precision);

  // The decoded picture after Reset (0 when decoding failed); the count is that of the delivered components.
  int GetWidth() const { return ok_ ? static_cast<int>(image_.xSize - image_.xOffset) : 0; }
  int GetHeight() const { return ok_ ? static_cast<int>(image_.ySize - image_.yOffset) : 0; }
  int GetComponentCount() const { return ok_ ? delivered_ : 0; }

  // What the JP2 boxes said; filled by Reset.
  struct ColourSpecification {
    int method = 0;
    int precedence = 0;
    int enumeratedSpace = 0;
    bool present = false;
  };
  const ColourSpecification& GetColourSpecification() const { return colour_; }

 private:
  friend class PdfRowDecoder<PdfJpxDecoder>;
  // Reads the whole wrapped stream into input_.
  void ReadInput();
  // Walks JP2 boxes (or takes a bare codestream); sets codestream_ and codestreamLength_. headerOnly: stops at
  // the codestream box.
  bool ReadBoxes(int64_t start, int64_t end, int depth);
  bool ReadColourBox(int64_t start, int64_t length);
  bool ReadPaletteBox(int64_t start, int64_t length);
  bool ReadComponentMapBox(int64_t start, int64_t length);
  // Chooses what each delivered channel holds; false when nothing can be delivered.
  bool ChooseChannels();
  bool NextRow();
  void FreeAll();

  JpxVector<uint8_t> input_;
  const uint8_t* codestream_ = nullptr;
  int64_t codestreamLength_ = 0;
  bool haveImageHeader_ = false;
  int headerComponents_ = 0;
  ColourSpecification colour_;
  PdfJpxCodestream image_;
  bool ok_ = false;
  int componentLimit_ = 0;
  int delivered_ = 0;

  // The palette and component mapping boxes of a palette image.
  struct Palette {
    int entries = 0;
    int columns = 0;
    JpxVector<int> columnBits;
    JpxVector<int32_t> values;  // entries × columns
  };
  Palette palette_;
  struct Mapping {
    int component;
    int column;  // -1: the component itself
  };
  JpxVector<Mapping> componentMap_;
  // What each delivered channel holds, and at what depth.
  struct Channel {
    int component;
    int column;
    int bits;
    int precision;
  };
  JpxVector<Channel> channels_;

  int outY_ = 0;
  JpxVector<uint8_t> rowBuffer_;
};
