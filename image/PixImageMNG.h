// The MNG codec of the image container (format 17) over libmng: reads the frame the frame field asks for (frames
// counted by playing the animation through), and writes a 24-bit picture as a one-frame MNG.
#pragma once

#include <cstdint>

#include "image/PixImage.h"

class PixImageMNG : public PixImage {
 public:
  PixImageMNG() : PixImage(kPixMNG) {}
  ~PixImageMNG() override;

  bool Decode(ImageStream* stream);
  bool Encode(ImageStream* stream);

  // What libmng's callbacks work on.
  struct State {
    ImageStream* stream = nullptr;
    uint8_t* canvas = nullptr;  // 24-bit rows, bottom-up
    uint8_t* alpha = nullptr;   // width x height
    uint32_t delay = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowBytes = 0;
    bool refused = false;       // a header too large for its data
    int32_t backgroundIndex = -1;
    RGBQUAD background{};
  };

 private:
  const char* DecodeFrames(ImageStream* stream);
  const char* EncodeFrame(ImageStream* stream);

  State state_;
  void* handle_ = nullptr;
};
