// PixImage encode and decode dispatch: codec selection by format code, probing of unknown input, the file-name,
// FILE* and memory entry points, codec option words, pictures from packed DIBs and drawing onto a target.
#include <cstring>

#include "image/ImageBitmapSource.h"
#include "image/ImageDrawTarget.h"
#include "image/ImageStream.h"
#include "image/PixImage.h"
#include "image/PixImageBMP.h"
#include "image/PixImageCodec.h"

namespace {

struct Probe {
  uint32_t codecType;   // which codec
  uint32_t decodeType;  // what its decoder is told (0 lets the JPEG 2000 family find its own format)
};

// The fixed order in which decoders try input of unknown format.
constexpr Probe kProbeOrder[] = {
    {kPixBMP, kPixBMP}, {kPixJPG, kPixJPG}, {kPixICO, kPixICO},   {kPixGIF, kPixGIF},
    {kPixPNG, kPixPNG}, {kPixTIF, kPixTIF}, {kPixMNG, kPixMNG},   {kPixTGA, kPixTGA},
    {kPixPCX, kPixPCX}, {kPixWBMP, kPixWBMP}, {kPixWMF, kPixWMF}, {kPixJBG, kPixJBG},
    {kPixJP2, kPixUnknown}, {kPixSKA, kPixSKA}, {kPixRAW, kPixRAW}, {kPixPSD, kPixPSD},
};

bool KnownType(uint32_t type) { return type >= kPixBMP && type <= kPixDCX; }

// Formats whose failed decode still tells the caller how many frames or pages it found.
bool ReportsFrameCount(uint32_t type) {
  return type == kPixGIF || type == kPixICO || type == kPixTIF || type == kPixMNG;
}

}  // namespace

bool PixImage::Encode(ImageStream* stream, uint32_t type) {
  const PixImageCodec* codec = KnownType(type) ? FindPixImageCodec(type) : nullptr;
  if (!codec) {
    SetLastError("Encode: Unknown format");
    return false;
  }
  std::unique_ptr<PixImage> object = codec->make();
  object->ShareFrom(this);
  bool ok = codec->encode(*object, stream, type);
  if (!ok) SetLastError(object->GetLastError());
  return ok;
}

bool PixImage::Decode(ImageStream* stream, uint32_t type) {
  if (!stream) {
    SetLastError("null file handler");
    return false;
  }
  // One decoder on its own object; only a success replaces this image's picture.
  auto attempt = [&](uint32_t codecType, uint32_t decodeType, bool keepMessage) {
    const PixImageCodec* codec = FindPixImageCodec(codecType);
    if (!codec) {
      if (keepMessage) SetLastError("Decode: Unknown or wrong format");
      return false;
    }
    std::unique_ptr<PixImage> object = codec->make();
    object->CopyInfo(this);
    if (codec->decode(*object, stream, decodeType)) return Transfer(object.get(), true);
    // Probing withholds only the message: the frame count a failed decoder found is still told.
    if (keepMessage) SetLastError(object->GetLastError());
    if (ReportsFrameCount(codecType)) Info.FrameCount = object->GetFrameCount();
    return false;
  };

  if (KnownType(type)) return attempt(type == kPixDCX ? kPixPCX : type, type, true);
  if (type == kPixUnknown) {
    int64_t position = stream->Tell();
    for (const Probe& probe : kProbeOrder) {
      if (!FindPixImageCodec(probe.codecType)) continue;
      if (attempt(probe.codecType, probe.decodeType, false)) return true;
      stream->Seek(position, 0);
    }
  }
  SetLastError("Decode: Unknown or wrong format");
  return false;
}

bool PixImage::EncodeFile(FILE* file, uint32_t type) {
  ImageFileStream stream(file);
  return Encode(file ? &stream : nullptr, type);
}

bool PixImage::DecodeFile(FILE* file, uint32_t type) {
  ImageFileStream stream(file);
  return Decode(file ? &stream : nullptr, type);
}

bool PixImage::Save(const char* fileName, uint32_t type) {
  if (!fileName) return false;
  FILE* file = std::fopen(fileName, "wb");
  if (!file) return false;
  bool ok = EncodeFile(file, type);
  // Bytes still buffered can fail to reach the disk; that is a failed save too.
  if (std::fclose(file) != 0 && ok) {
    SetLastError("Error writing file");
    ok = false;
  }
  return ok;
}

bool PixImage::Load(const char* fileName, uint32_t type) {
  if (!fileName) return false;
  if (CodecOptionIndex(type) != 0) {
    FILE* file = std::fopen(fileName, "rb");
    if (!file) return false;
    bool ok = DecodeFile(file, type);
    std::fclose(file);
    if (ok) return true;
  }
  char kept[sizeof Info.LastError];
  std::memcpy(kept, Info.LastError, sizeof kept);
  FILE* file = std::fopen(fileName, "rb");
  if (!file) return false;
  bool ok = DecodeFile(file, kPixUnknown);
  std::fclose(file);
  // The caller learns why its own format failed rather than that probing found nothing.
  if (!ok && type != kPixUnknown) std::memcpy(Info.LastError, kept, sizeof kept);
  return ok;
}

bool PixImage::EncodeMemory(uint8_t** buffer, int64_t* size, uint32_t type) {
  if (!buffer || *buffer) {
    SetLastError("the buffer must be empty");
    return false;
  }
  ImageMemoryStream stream;
  if (!stream.Open()) return false;
  if (!Encode(&stream, type)) return false;
  *buffer = stream.GetBuffer(true);
  if (size) *size = stream.Size();
  return true;
}

uint32_t PixImage::GetCodecOption(uint32_t type) const {
  uint32_t index = CodecOptionIndex(type);
  if (index == 0) index = CodecOptionIndex(Info.Type);
  return Info.CodecOptions[index];
}

bool PixImage::SetCodecOption(uint32_t value, uint32_t type) {
  uint32_t index = CodecOptionIndex(type);
  if (index == 0) index = CodecOptionIndex(Info.Type);
  Info.CodecOptions[index] = value;
  return true;
}

bool PixImage::CreateFromDib(const void* dib, int64_t size) {
  if (!Destroy() || !dib || size <= 0) return false;
  // The DIB is read through a stream bounded by its size, so that neither its header nor its colour count can
  // send a read past its end.
  ImageMemoryStream stream(const_cast<uint8_t*>(static_cast<const uint8_t*>(dib)), size);
  PixImageBMP reader;
  reader.CopyInfo(this);
  if (!reader.DecodePackedDib(&stream)) {
    SetLastError(reader.GetLastError());
    return false;
  }
  // The reader's frames are none; this image keeps its own.
  return Transfer(&reader, false);
}

bool PixImage::CreateFromBitmap(ImageBitmapSource* bitmap) {
  if (!Destroy() || !bitmap) return false;
  int32_t width = 0, height = 0;
  uint32_t bits = 0;
  if (!bitmap->GetObject(&width, &height, &bits) || width <= 0 || height <= 0) {
    SetLastError("GetDIBits failed");
    return false;
  }
  if (!Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), bits, kPixUnknown)) return false;
  const int32_t rows =
      bitmap->GetDIBits(0, static_cast<uint32_t>(height), Info.Bits, reinterpret_cast<BITMAPINFO*>(Dib));
  // The header inside the DIB stays ours whatever the bitmap wrote into it.
  std::memcpy(Dib, &Header, sizeof Header);
  Info.NearestValid = false;
  if (rows <= 0) {
    SetLastError("GetDIBits failed");
    return false;
  }
  return true;
}

int32_t PixImage::Draw(ImageDrawTarget* target, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop) {
  if (!Dib || !target) return 0;
  std::memcpy(Dib, &Header, sizeof Header);
  target->SetStretchBltMode(kStretchColorOnColor);
  target->StretchDIBits(x, y, width, height, 0, 0, GetWidth(), GetHeight(), Info.Bits,
                        reinterpret_cast<const BITMAPINFO*>(Dib), kDibRgbColors, rop);
  return 1;
}
