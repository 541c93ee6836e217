/*
 * Wraps a stream and decrypts it with the key of one object: RC4 byte by byte, or AES in CBC mode
 * a block at a time. For RC4, one decrypted byte can be held in rc4Buffered_, so PeekChar does not
 * advance the key stream twice. For AES, aes_.plain holds the current block and aes_.position the
 * next byte to hand out. Reset rewinds the wrapped stream and restarts the key state.
 */
#include "engine/document/PdfDecryptingStream.h"

#include <cstring>

PdfDecryptingStream::PdfDecryptingStream(PdfStream* wrapped, const uint8_t* fileKey, PdfCryptAlgorithm algorithm,
                                         int32_t fileKeyLength, int32_t objNum, int32_t objGen)
    : PdfFilterStream(wrapped),
      // Anything but the two AES values decrypts as RC4, as the object key does.
      algorithm_(algorithm == PdfCryptAlgorithm::kAes128 || algorithm == PdfCryptAlgorithm::kAes256
                     ? algorithm
                     : PdfCryptAlgorithm::kRc4) {
  keyLength_ = ComputeObjectKey(fileKey, fileKeyLength, algorithm_, objNum, objGen, key_);
  // A stream read without Reset yields nothing rather than bytes of an unset state.
  Rc4Init(key_, keyLength_, &rc4_);
  rc4Buffered_ = -1;
  std::memset(&aes_, 0, sizeof aes_);
  aes_.position = 16;
}

PdfDecryptingStream::~PdfDecryptingStream() { DeleteWrapped(); }

void PdfDecryptingStream::Reset() {
  wrapped_->Reset();
  if (!IsAes()) {
    Rc4Init(key_, keyLength_, &rc4_);
    rc4Buffered_ = -1;
    return;
  }
  if (algorithm_ == PdfCryptAlgorithm::kAes128) Aes128InitDecrypt(&aes_, key_);
  else Aes256InitDecrypt(&aes_, key_);
  // The first 16 bytes are the initialisation vector; bytes missing at the end of the data read as 0xFF.
  int got = wrapped_->ReadBlock(aes_.previous, 16);
  if (got < 0) got = 0;
  std::memset(aes_.previous + got, 0xff, static_cast<size_t>(16 - got));
  aes_.position = 16;
}

bool PdfDecryptingStream::NextAesBlock() {
  uint8_t block[16];
  if (wrapped_->ReadBlock(block, 16) != 16) return false;
  // The block counts as last when nothing follows it in the wrapped stream, so only then is
  // padding stripped; a trailing fragment shorter than 16 bytes is never decrypted.
  AesDecryptBlock(&aes_, block, wrapped_->PeekChar() < 0);
  // A last block made of padding alone leaves nothing to read and ends the stream.
  return aes_.position < 16;
}

int PdfDecryptingStream::ReadChar() {
  if (IsAes()) {
    if (aes_.position >= 16 && !NextAesBlock()) return -1;
    return aes_.plain[aes_.position++];
  }
  int c = PeekChar();
  // ReadChar reuses PeekChar, then drops the held byte so the next call decrypts a new one.
  rc4Buffered_ = -1;
  return c;
}

int PdfDecryptingStream::PeekChar() {
  if (IsAes()) {
    if (aes_.position >= 16 && !NextAesBlock()) return -1;
    return aes_.plain[aes_.position];
  }
  if (rc4Buffered_ < 0) {
    int c = wrapped_->ReadChar();
    if (c < 0) return -1;
    rc4Buffered_ = Rc4Crypt(&rc4_, static_cast<uint8_t>(c));
  }
  return rc4Buffered_;
}

int PdfDecryptingStream::ReadBlock(uint8_t* buffer, int n) {
  if (n <= 0) return 0;
  int count = 0;
  if (IsAes()) {
    while (count < n) {
      if (aes_.position >= 16 && !NextAesBlock()) break;
      int take = 16 - aes_.position;
      if (take > n - count) take = n - count;
      std::memcpy(buffer + count, aes_.plain + aes_.position, static_cast<size_t>(take));
      aes_.position += take;
      count += take;
    }
    return count;
  }
  // A byte that PeekChar already decrypted goes out first, since the key stream has moved past it.
  if (rc4Buffered_ >= 0) {
    buffer[count++] = static_cast<uint8_t>(rc4Buffered_);
    rc4Buffered_ = -1;
  }
  int got = wrapped_->ReadBlock(buffer + count, n - count);
  if (got > 0) {
    Rc4CryptBlock(&rc4_, buffer + count, got);
    count += got;
  }
  return count;
}
