// Identity of a loaded font file: the font engine finds an already loaded file again by asking each cached
// font's file key whether it matches the key of the font about to be loaded.
#pragma once

#include <cstdint>

class RasterFontKey {
 public:
  virtual ~RasterFontKey() = default;
  // Whether other names the same font (keys of a different kind never match).
  virtual bool Matches(const RasterFontKey& other) const = 0;
};

// The raster device's key: the PDF font object a file was loaded for, and which of the substitute standard
// fonts stood in for it (-1 when the file is the font's own or an installed font of its name). Only the
// object decides a match: a font object always resolves to the same file.
class RasterDeviceFontKey final : public RasterFontKey {
 public:
  RasterDeviceFontKey(int32_t objNum, int32_t gen, int32_t substituteIndex = -1)
      : objNum_(objNum), gen_(gen), substituteIndex_(substituteIndex) {}

  bool Matches(const RasterFontKey& other) const override;

  int32_t GetObjNum() const { return objNum_; }
  int32_t GetGen() const { return gen_; }
  int32_t GetSubstituteIndex() const { return substituteIndex_; }
  void SetSubstituteIndex(int32_t index) { substituteIndex_ = index; }

 private:
  int32_t objNum_;
  int32_t gen_;
  int32_t substituteIndex_;
};
