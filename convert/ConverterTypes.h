// The numbers of the conversion service's handle interface: results, option ids, output formats and
// compression codes, shared by the converter, its page writer and the programs that drive them.
#pragma once

#include <cstdint>

// Results of the handle functions. A positive value from ConverterOpen is a handle instead.
enum ConverterResult : int32_t {
  kConverterOk = 1,
  kConverterFileMissing = -2,      // no path, or the input file cannot be opened for reading
  kConverterNotOpened = -3,        // the document could not be opened (damaged, not a PDF, unreadable)
  kConverterPasswordRefused = -4,  // encrypted and neither password accepted, or security method unsupported
  kConverterPageFailed = -5,       // page outside 1..count, not rendered, or out of memory for this page
  kConverterCancelled = -6,        // the page was written, then the caller's cancel query asked to stop
  kConverterWriteFailed = -7,      // the page was rendered but its file could not be written
  kConverterPageTooLarge = -8,     // refused before rendering: the page's bitmap would be too large
  kConverterKeptElsewhere = -9,    // written whole, but it could not take its name: kept under a free name
  kConverterBadHandle = -10,       // null, closed or unknown handle
  kConverterBadOption = -11,       // unknown option id
  kConverterUnexpected = -99,      // catch-all (no handle could be issued)
};

// Option ids of ConverterSetOption.
enum ConverterOptionId : int32_t {
  kOptionOutputFolder = 1,
  kOptionBaseName = 2,
  kOptionZoom = 3,
  kOptionFillColor = 4,
  kOptionFormat = 5,
  kOptionColorDepth = 6,
  kOptionDpiX = 7,
  kOptionDpiY = 8,
  kOptionQuality = 9,
  kOptionCompression = 10,
  kOptionMultipage = 11,
  kOptionGrayscale = 12,
  kOptionResizeWidth = 13,
  kOptionResizeHeight = 14,
  kOptionRotation = 15,
  kOptionRendererFlag = 16,
  kOptionSeparation = 20,
  kOptionUserData = 40,
  kOptionCancelNotify = 91,
  kOptionCancelQuery = 92,
  kOptionReservedFlag = 93,
};

// Output formats 1 to 52; what each is and how it is made stands in OutputFormatTable.
enum OutputFormatId : int32_t {
  kFormatBmp = 1,
  kFormatGif = 2,
  kFormatJpg = 3,
  kFormatPng = 4,
  kFormatIco = 5,
  kFormatTif = 6,
  kFormatTga = 7,
  kFormatPcx = 8,
  kFormatWbmp = 9,
  kFormatWmf = 10,
  kFormatJp2 = 11,
  kFormatJpc = 12,
  kFormatPgx = 13,
  kFormatPnm = 14,
  kFormatRas = 15,
  kFormatJbg = 16,
  kFormatMng = 17,
  kFormatSka = 18,
  kFormatDcx = 19,
  kFormatEmf = 20,
  kFormatPsd = 21,
  kFormatPs = 27,
  kFormatEps = 28,
  kFormatPs2 = 29,
  kFormatEps2 = 30,
  kFormatPs3 = 31,
  kFormatEps3 = 32,
  kFormatPalm = 36,
  kFormatPtif = 40,
  kFormatPict = 45,
  kFormatLast = 52,
};

// Compression asked for; the page writer turns it into each format's own compression.
enum CompressionCode : int32_t {
  kCompressionNone = 0,
  kCompressionLzw = 1,
  kCompressionJpeg = 2,
  kCompressionPackBits = 3,
  kCompressionGroup4 = 4,
  kCompressionGroup3 = 5,
  kCompressionRle = 6,
  kCompressionZip = 7,
  kCompressionNotSet = 19999,
};
