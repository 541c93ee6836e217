// Fuzz target: the image container's decoders. Input: the image type (0 lets the container probe every
// decoder in turn), then the file. The camera-RAW and MNG types, whose decoding is left to their libraries
// alone, probe instead.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "image/ImageStream.h"
#include "image/PixImage.h"
#include "image/PixImageFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ParameterReader p(data, size);
  uint32_t type = p.Byte() % kPixCodecOptionCount;
  if (type == kPixRAW || type == kPixMNG) type = kPixUnknown;
  // The memory stream reads a block from the C heap that stays the caller's.
  auto* block = static_cast<uint8_t*>(std::malloc(p.RestSize() + 1));
  if (p.RestSize() > 0) std::memcpy(block, p.Rest(), p.RestSize());
  ImageMemoryStream stream(block, static_cast<int64_t>(p.RestSize()));
  PixImage image;
  if (image.Decode(&stream, type)) {
    // Reads every pixel of the decoded picture back, as writing it out would.
    uint8_t* encoded = nullptr;
    int64_t encodedSize = 0;
    if (image.EncodeMemory(&encoded, &encodedSize, kPixBMP)) std::free(encoded);
  }
  std::free(stream.GetBuffer(true));
  return 0;
}
