/*
 * Holds the 52 output formats as a constexpr table. Compile-time checks make the table complete
 * and ordered, so FindOutputFormat can index it directly by id. The Outside helper fills in the
 * fields shared by every format made by the outside conversion library, leaving each of those rows
 * to give only its names, extension and codec choice.
 */
#include "convert/OutputFormatTable.h"

#include <iterator>

#include "convert/ConverterTypes.h"

namespace {

using W = OutputWriter;
using D = DepthRule;
using C = ColourStep;
using O = CodecSettings;

// The formats of the outside library: written as a temporary TIFF at the depth asked for, converted there.
constexpr OutputFormat Outside(int32_t id, const char* name, const char* listName, const char* extension,
                               O codec = O::kOutsidePlain, PixImageFormat imageFormat = kPixUnknown) {
  // Outside rows have no alias and are never multipage. Their depth is as asked and their colour
  // step is TIFF, because the library converts a temporary TIFF. imageFormat defaults to
  // kPixUnknown, so only MNG, DCX and PSD carry a container code.
  return {id, name, nullptr, listName, extension, imageFormat, W::kOutsideLibrary, D::kAsAsked, C::kTiff, codec,
          false};
}

// The image container numbers the formats it shares with this table in its own way: the two agree for 1 to 18,
// while DCX (19 here), EMF (20) and PSD (21) are its 21, 10 (the one metafile reader) and 20.
constexpr OutputFormat kFormats[] = {
    {1, "BMP", nullptr, "BMP", "bmp", kPixBMP, W::kImageLibrary, D::kAsAsked, C::kGrayThenPalette, O::kNone, false},
    {2, "GIF", nullptr, "GIF", "gif", kPixGIF, W::kImageLibrary, D::kGifPalette, C::kGrayThenPalette,
     O::kGifCompression, false},
    {3, "JPG", "JPEG", "JPG", "jpg", kPixJPG, W::kImageLibrary, D::kGrayOrColour, C::kJpeg, O::kQuality, false},
    {4, "PNG", nullptr, "PNG", "png", kPixPNG, W::kImageLibrary, D::kAsAsked, C::kGrayThenPalette, O::kNone, false},
    {5, "ICO", nullptr, "ICO", "ico", kPixICO, W::kImageLibrary, D::kAsAsked, C::kGrayThenPalette, O::kNone, false},
    {6, "TIF", "TIFF", "TIF", "tif", kPixTIF, W::kTiff, D::kAsAsked, C::kTiff, O::kTiffCompression, true},
    {7, "TGA", nullptr, "TGA", "tga", kPixTGA, W::kImageLibrary, D::kTarga, C::kTarga, O::kNone, false},
    {8, "PCX", nullptr, "PCX", "pcx", kPixPCX, W::kImageLibrary, D::kAsAsked, C::kGrayThenPalette, O::kNone, false},
    {9, "WBMP", nullptr, "WBMP", "wbmp", kPixWBMP, W::kImageLibrary, D::kBilevel, C::kPaletteOnly, O::kNone, false},
    {10, "WMF", nullptr, "WMF", "wmf", kPixWMF, W::kWindowsMetafile, D::kAsAsked, C::kNone, O::kNone, false},
    {11, "JP2", nullptr, "JP2", "jp2", kPixJP2, W::kImageLibrary, D::kGrayOrColour, C::kGrayWhenAsked, O::kQuality,
     false},
    {12, "JPC", nullptr, "JPC", "jpc", kPixJPC, W::kImageLibrary, D::kGrayOrColour, C::kGrayWhenAsked, O::kQuality,
     false},
    {13, "PGX", nullptr, "PGX", "pgx", kPixPGX, W::kImageLibrary, D::kGray, C::kGrayAlways, O::kNone, false},
    {14, "PNM", nullptr, "PNM", "pnm", kPixPNM, W::kImageLibrary, D::kGrayOrColour, C::kGrayWhenAsked, O::kNone,
     false},
    {15, "RAS", nullptr, "RAS", "ras", kPixRAS, W::kImageLibrary, D::kGrayOrColour, C::kGrayWhenAsked, O::kNone,
     false},
    {16, "JBG", nullptr, "JBG", "jbg", kPixJBG, W::kImageLibrary, D::kBilevel, C::kPalette, O::kNone, false},
    Outside(17, "MNG", "MNG", "mng", O::kOutsideMng, kPixMNG),
    {18, "SKA", nullptr, "SKA", "ska", kPixSKA, W::kImageLibrary, D::kSka, C::kGrayThenPalette, O::kNone, false},
    Outside(19, "DCX", "DCX", "dcx", O::kOutsidePlain, kPixDCX),
    {20, "EMF", nullptr, "EMF", "emf", kPixWMF, W::kEnhancedMetafile, D::kAsAsked, C::kNone, O::kNone, false},
    Outside(21, "PSD", "PSD", "psd", O::kOutsidePlain, kPixPSD),
    Outside(22, "fits", "FITS", "fits"),
    Outside(23, "xpm", "XPM", "xpm"),
    Outside(24, "xbm", "XBM", "xbm"),
    Outside(25, "viff", "VIFF", "viff"),
    Outside(26, "pcl", "PCL", "pcl"),
    Outside(27, "ps", "PS", "ps", O::kOutsidePostScript),
    Outside(28, "eps", "EPS", "eps", O::kOutsidePostScript),
    Outside(29, "ps2", "PS2", "ps2", O::kOutsidePostScript2),
    Outside(30, "eps2", "EPS2", "eps2", O::kOutsidePostScript2),
    Outside(31, "ps3", "PS3", "ps3", O::kOutsidePostScript3),
    Outside(32, "eps3", "EPS3", "eps3", O::kOutsidePostScript3),
    Outside(33, "pdb", "PDB", "pdb"),
    Outside(34, "art", "ART", "art"),
    Outside(35, "jng", "JNG", "jng"),
    Outside(36, "palm", "PALM", "palm", O::kOutsidePalm),
    Outside(37, "sgi", "SGI", "sgi"),
    // The type list is cut to four letters; the files keep the upper-case name.
    Outside(38, "VICAR", "VICA", "VICAR"),
    Outside(39, "sun", "SUN", "sun"),
    Outside(40, "ptif", "PTIF", "ptif", O::kOutsidePtif),
    Outside(41, "ppm", "PPM", "ppm"),
    Outside(42, "pgm", "PGM", "pgm"),
    Outside(43, "pbm", "PBM", "pbm"),
    Outside(44, "pam", "PAM", "pam"),
    Outside(45, "pict", "PICT", "pict", O::kOutsidePict),
    Outside(46, "pcd", "PCD", "pcd"),
    Outside(47, "epsf", "EPSF", "epsf"),
    Outside(48, "mat", "MAT", "mat"),
    Outside(49, "fax", "FAX", "fax"),
    Outside(50, "dpx", "DPX", "dpx"),
    Outside(51, "dib", "DIB", "dib"),
    Outside(52, "avs", "AVS", "avs"),
};

// Adding a row without raising kFormatLast, or the reverse, stops the build.
static_assert(std::size(kFormats) == kFormatLast, "one row per output format");

// Each row i must hold id i + 1; for example kFormats[16] must be MNG (17). A row inserted out of
// place fails here.
constexpr bool RowsInIdOrder() {
  for (size_t i = 0; i < std::size(kFormats); ++i)
    if (kFormats[i].id != static_cast<int32_t>(i) + 1) return false;
  return true;
}
// Together with the size check, this lets FindOutputFormat use id - 1 as the index without a
// search.
static_assert(RowsInIdOrder(), "row n holds format n + 1");

}  // namespace

// The span points into the static table, so it stays valid for the whole program run.
std::span<const OutputFormat> AllOutputFormats() { return kFormats; }

// Every id from 1 to 52 indexes its own row; FindOutputFormat(6) returns kFormats[5], TIF.
// Anything else, including 0, negatives and 53, returns the BMP row. The range is checked on the
// int64_t before subtracting, so huge ids cannot wrap into a valid index. Because of this
// fallback, a caller can tell an invalid id from BMP only by comparing the returned row's id with
// the id it passed, as IsOutsideFormat does.
const OutputFormat& FindOutputFormat(int64_t id) {
  return id >= 1 && id <= kFormatLast ? kFormats[id - 1] : kFormats[kFormatBmp - 1];
}
