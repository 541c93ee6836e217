// Image XObjects and inline images through the interpreter: which device call each image dictionary leads
// to, with what colour map and mask, and which dictionaries are refused.
#include <gtest/gtest.h>

#include <string>

#include "InterpreterHarness.h"

namespace {

// An image XObject named `name` in line in an XObject resource dictionary.
std::string Image(const std::string& name, const std::string& entries, const std::string& data) {
  return "/" + name + " " + ObjectFixture::Stream("/Subtype /Image " + entries, data);
}

std::string Resources(const std::string& xobjects, const std::string& more = "") {
  return "<< /XObject << " + xobjects + " >> " + more + " >>";
}

// The call a Do of the single image in the resources leads to.
std::string DoImage(const std::string& entries, const std::string& data, const std::string& more = "") {
  InterpreterHarness h(Resources(Image("I", entries, data), more));
  return h.Run("/I Do");
}

bool Starts(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

TEST(PdfContentImagesTest, ColourImagesGetTheirColourMap) {
  const std::string gray = DoImage("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", "abcd");
  EXPECT_TRUE(Starts(gray, "DrawImage ref=")) << gray;
  EXPECT_NE(gray.find("size=2x2 space=DeviceGray comps=1 bits=8 maskcolors=none inline=0 data=4:"), std::string::npos)
      << gray;
  // Abbreviations, a named colour space from the resources, 16 bits.
  const std::string named = DoImage("/W 1 /H 1 /BPC 16 /CS /P", "abcdef", "/ColorSpace << /P /DeviceRGB >>");
  EXPECT_NE(named.find("space=DeviceRGB comps=3 bits=16"), std::string::npos) << named;
  const std::string indexed =
      DoImage("/Width 4 /Height 1 /BitsPerComponent 2 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>]", "x");
  EXPECT_NE(indexed.find("comps=1 bits=2"), std::string::npos) << indexed;
}

TEST(PdfContentImagesTest, RefusedImageDictionariesDrawNothingAndReadNothing) {
  const char* refused[] = {
      "/Width 0 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",            // no pixels
      "/Width 2 /Height 2 /ColorSpace /DeviceGray",                                // colour image without depth
      "/Width 2 /Height 2 /BitsPerComponent 3 /ColorSpace /DeviceGray",            // depth the reader cannot read
      "/Width 2 /Height 2 /BitsPerComponent 0 /ColorSpace /DeviceGray",
      "/Width 2 /Height 2 /BitsPerComponent 8",                                    // no colour space
      "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode 5",  // bad Decode
      "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /Pattern",               // no components
      "/Width 2 /Height 2 /ImageMask 1",                                           // ImageMask not a boolean
      "/Width 2 /Height 2 /ImageMask true /BitsPerComponent 8",                    // a stencil mask is one bit
      "/Width 2 /Height 2 /ImageMask true /Decode 1",
      "/Width 2.5 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
  };
  for (const char* entries : refused) EXPECT_EQ(DoImage(entries, "abcd"), "") << entries;
}

TEST(PdfContentImagesTest, StencilMasksAndTheirDecode) {
  struct Case {
    const char* entries;
    const char* invert;
  };
  const Case cases[] = {
      {"/Width 8 /Height 2 /ImageMask true", "invert=0"},  // one bit without BitsPerComponent
      {"/Width 8 /Height 2 /ImageMask true /Decode [1 0]", "invert=1"},
      {"/Width 8 /Height 2 /ImageMask true /Decode [1.0 0]", "invert=1"},
      {"/Width 8 /Height 2 /ImageMask true /Decode [0 1]", "invert=0"},
      {"/Width 8 /Height 2 /IM true /BPC 1 /D [1 0]", "invert=1"},
  };
  for (const Case& c : cases) {
    const std::string line = DoImage(c.entries, "ab");
    EXPECT_TRUE(Starts(line, "DrawImageMask ref=")) << line;
    EXPECT_NE(line.find(std::string("size=8x2 ") + c.invert + " inline=0 data=2:"), std::string::npos) << line;
  }
}

TEST(PdfContentImagesTest, ColourKeyMasks) {
  const std::string rgb = "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB ";
  EXPECT_NE(DoImage(rgb + "/Mask [0 0 255 255 0 0]", "abc").find("maskcolors=[0 0 255 255 0 0]"), std::string::npos);
  // A reversed pair, a value beyond the depth, or too few pairs: no colour key, the image is still drawn.
  for (const char* mask : {"/Mask [0 0 5 3 0 0]", "/Mask [0 0 0 256 0 0]", "/Mask [0 0 0 1]", "/Mask [0 0 0 1.5 0 0]"}) {
    const std::string line = DoImage(rgb + mask, "abc");
    EXPECT_NE(line.find("maskcolors=none"), std::string::npos) << mask << ": " << line;
  }
  // An odd last element is left over.
  EXPECT_NE(DoImage("/Width 1 /Height 1 /BitsPerComponent 4 /ColorSpace /DeviceGray /Mask [3 9 1]", "a")
                .find("maskcolors=[3 9]"),
            std::string::npos);
}

TEST(PdfContentImagesTest, ExplicitAndSoftMasks) {
  const std::string image = "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray ";
  const std::string stencil = ObjectFixture::Stream("/Width 16 /Height 8 /ImageMask true /Decode [1 0]", "0123456789abcdef");
  const std::string masked = DoImage(image + "/Mask " + stencil, "abcd");
  EXPECT_TRUE(Starts(masked, "DrawMaskedImage ")) << masked;
  EXPECT_NE(masked.find("mask=16x8 maskinvert=1"), std::string::npos) << masked;
  // The mask must say it is one.
  EXPECT_EQ(DoImage(image + "/Mask " + ObjectFixture::Stream("/Width 16 /Height 8", "0123456789abcdef"), "abcd"), "");

  const std::string soft = ObjectFixture::Stream("/Width 3 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                                                 "abcdefghi");
  const std::string softLine = DoImage(image + "/SMask " + soft + " /Mask [0 1]", "abcd");
  EXPECT_TRUE(Starts(softLine, "DrawSoftMaskedImage ")) << softLine;
  EXPECT_NE(softLine.find("smask=3x3 smaskbits=8"), std::string::npos) << softLine;
  // A soft mask must be device gray exactly; anything else drops the whole image.
  for (const char* space : {"[/CalGray << /WhitePoint [1 1 1] >>]", "/DeviceRGB"}) {
    const std::string bad = ObjectFixture::Stream(
        std::string("/Width 3 /Height 3 /BitsPerComponent 8 /ColorSpace ") + space, "abcdefghi");
    EXPECT_EQ(DoImage(image + "/SMask " + bad, "abcd"), "") << space;
  }
  EXPECT_EQ(DoImage(image + "/SMask " + ObjectFixture::Stream("/Width 3 /Height 3 /BitsPerComponent 8", "abcdefghi"),
                    "abcd"),
            "");
}

TEST(PdfContentImagesTest, InlineImagesReachTheDeviceAndTheContentGoesOn) {
  InterpreterHarness h("<< /ColorSpace << /Pal [/Indexed /DeviceRGB 1 <FF000000FF00>] >> >>");
  const std::string out = h.Run("BI /W 4 /H 2 /BPC 1 /CS /Pal ID\nAB EI 0 0 10 10 re f");
  EXPECT_TRUE(Starts(out, "DrawImage ref=none size=4x2 space=Indexed comps=1 bits=1 maskcolors=none inline=1 data=2:"))
      << out;
  EXPECT_NE(out.find(Fill(kSquare)), std::string::npos);
  const std::string mask = h.Run("BI /W 9 /H 2 /IM true /D [1 0] ID\nEIEI EI 0 0 10 10 re f");
  EXPECT_TRUE(Starts(mask, "DrawImageMask ref=none size=9x2 invert=1 inline=1 data=4:")) << mask;
  EXPECT_NE(mask.find(Fill(kSquare)), std::string::npos);
  // Width 0 is refused; the data are skipped up to the first E I.
  EXPECT_EQ(h.Run("BI /W 0 /H 2 /BPC 8 /CS /G ID\nxx EI 0 0 10 10 re f"), Fill(kSquare));
}

TEST(PdfContentImagesTest, HiddenImagesConsumeTheirDataOnly) {
  InterpreterHarness h(Resources(Image("I", "/Width 2 /Height 2 /ImageMask true", "ab"),
                                 "/Properties << /Off << /Visible false >> >>"));
  EXPECT_EQ(h.Run("/OC /Off BDC BI /W 2 /H 2 /BPC 8 /CS /G ID\nEIEI EI /I Do EMC 0 0 10 10 re f"), Fill(kSquare));
}

TEST(PdfContentImagesTest, StencilMaskInThePatternSpaceBecomesASoftMask) {
  InterpreterHarness h(Resources(Image("M", "/Width 8 /Height 1 /ImageMask true", "a")));
  const std::string out = h.Run("/Pattern cs /M Do");
  EXPECT_NE(out.find("SetSoftMaskFromImageMask ref="), std::string::npos) << out;
  EXPECT_EQ(out.find("DrawImageMask"), std::string::npos) << out;
  EXPECT_EQ(out.find("SaveState"), out.rfind("SaveState")) << out;
  EXPECT_NE(out.find("RestoreState"), std::string::npos) << out;
}
