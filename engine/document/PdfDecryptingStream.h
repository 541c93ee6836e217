// The filter stage through which the object parser reads every string and stream of an encrypted document:
// RC4 or AES-CBC decryption under the key of the object that holds the data. It owns the stream it wraps.
#pragma once

#include <cstdint>

#include "engine/document/PdfAes.h"
#include "engine/document/PdfCryptAlgorithm.h"
#include "engine/document/PdfFileKey.h"
#include "engine/document/PdfFilterStream.h"
#include "engine/document/PdfRc4.h"

class PdfDecryptingStream : public PdfFilterStream {
 public:
  // Takes wrapped over and derives the key of object (objNum, objGen) from the file key of fileKeyLength
  // bytes. The stream must be reset before it is read.
  PdfDecryptingStream(PdfStream* wrapped, const uint8_t* fileKey, PdfCryptAlgorithm algorithm, int32_t fileKeyLength,
                      int32_t objNum, int32_t objGen);
  ~PdfDecryptingStream() override;

  PdfStreamKind GetKind() override { return kOther; }
  // Restarts decryption from the first byte of the wrapped data (AES reads the IV here).
  void Reset() override;
  int ReadChar() override;
  int PeekChar() override;
  // Same bytes as repeated ReadChar, a block at a time.
  int ReadBlock(uint8_t* buffer, int n) override;
  bool IsBinary(bool last) override { return wrapped_->IsBinary(last); }
  // Readers asking for the data below the decoders still get decrypted bytes.
  PdfStream* GetUnfilteredStream() override { return this; }

  int32_t GetObjectKeyLength() const { return keyLength_; }
  const uint8_t* GetObjectKey() const { return key_; }

 private:
  bool IsAes() const { return algorithm_ != PdfCryptAlgorithm::kRc4; }
  // Reads and decrypts the next AES block; false at the end of the data (a partial block is dropped).
  bool NextAesBlock();

  PdfCryptAlgorithm algorithm_;
  int32_t keyLength_;
  uint8_t key_[kPdfMaxKeyLength];
  PdfRc4State rc4_;
  int rc4Buffered_;  // one decrypted byte held back by PeekChar, or -1
  PdfAesState aes_;
};
