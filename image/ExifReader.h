// Splits a JPEG stream into its marker sections, reads camera and resolution data from the EXIF (APP1) and
// comment sections into an ExifInfo block, and writes a JPEG back from its sections with the EXIF kept.
#pragma once

#include <cstdint>

class ImageStream;

// What the EXIF and comment sections of a JPEG say. Zero-filled when made.
struct ExifInfo {
  char Version[5];
  char CameraMake[32];
  char CameraModel[40];
  char DateTime[20];
  int32_t Height;
  int32_t Width;
  int32_t Orientation;
  int32_t IsColor;
  int32_t Process;  // the SOF marker code
  int32_t FlashUsed;
  float FocalLength;
  float ExposureTime;
  float ApertureFNumber;
  float Distance;
  float CCDWidth;
  float ExposureBias;
  int32_t WhiteBalance;
  int32_t MeteringMode;
  int32_t ExposureProgram;
  int32_t ISOequivalent;
  int32_t CompressionLevel;
  // The two unit fields hold the divisor that turns a per-unit value into a per-inch one (1 for inches,
  // 0.3937008 for centimetres, 0.03937008 for millimetres, 0.00003937008 for micrometres).
  float FocalPlaneXRes;
  float FocalPlaneYRes;
  float FocalPlaneUnits;
  float XResolution;
  float YResolution;
  float ResolutionUnit;
  float Brightness;
  char Comments[1000];
  const uint8_t* ThumbnailPointer;  // into the EXIF section's data
  uint32_t ThumbnailSize;
  bool IsExif;
};

class ExifReader {
 public:
  static constexpr int kMaxSections = 20;
  // Read modes, as bit flags.
  static constexpr uint32_t kReadExif = 1;   // parse the APP1 and comment sections
  static constexpr uint32_t kReadImage = 2;  // keep the compressed data after the start-of-scan section
  // The pseudo-section that holds the rest of the file from the scan data on.
  static constexpr int32_t kImageData = 0x123;

  // Data holds the two length bytes and the body; Size is the marker's length field (it counts those two
  // bytes), or the whole length of the image-data pseudo-section.
  struct Section {
    uint8_t* Data;
    int32_t Type;
    uint32_t Size;
  };

  // Fills the given block (not owned), or a zero-filled block of its own when given none.
  explicit ExifReader(ExifInfo* info = nullptr);
  ~ExifReader();
  ExifReader(const ExifReader&) = delete;
  ExifReader& operator=(const ExifReader&) = delete;

  // Reads the sections from the stream's position up to the start of scan (and in image mode the rest).
  bool ReadSections(ImageStream* stream, uint32_t mode);
  // Writes start of image, a JFIF header when the first section is neither EXIF nor JFIF, every section and
  // the image data.
  bool WriteSections(ImageStream* stream);
  // Keeps only the first EXIF section and the first comment section, in that order.
  void KeepExifAndComment();
  // The first section of the type among all but the last one read, or null.
  const Section* FindSection(int32_t type) const;
  // Parses an APP1 section (length bytes, "Exif\0\0", the TIFF-ordered data) into the block.
  bool ParseExif(const uint8_t* data, uint32_t size);

  const char* GetLastError() const { return lastError_; }
  ExifInfo* GetInfo() const { return info_; }
  int SectionCount() const { return count_; }
  const Section& GetSection(int i) const { return sections_[i]; }

 private:
  bool Fail(const char* message);
  // Parses the directory at a TIFF-data offset; data is the TIFF header and length its usable size.
  bool ParseDirectory(uint64_t start, const uint8_t* data, uint64_t length, int nesting);
  void ParseComment(const uint8_t* data, uint32_t size);
  void ParseFrameHeader(const uint8_t* data, uint32_t size, int32_t marker);
  double ReadValue(const uint8_t* p, uint32_t format) const;
  uint16_t Get16(const uint8_t* p) const;
  uint32_t Get32(const uint8_t* p) const;
  void FreeSection(int i);

  ExifInfo* info_;
  char lastError_[256];
  int32_t exifImageWidth_;  // the largest pixel dimension tag seen
  bool bigEndian_;          // EXIF data in Motorola order
  Section sections_[kMaxSections];
  int count_;
  bool ownsInfo_;
  // Directories parsed by the current ParseExif: links may form cycles or fan out.
  int directoriesParsed_;
  bool resolutionSeen_[3];  // X, Y, unit: the main picture's directory comes first and wins
};
