// libjpeg as the outside reference for the DCT decoder's tests and benchmark: compression of a picture in a
// chosen coding, and decompression the way djpeg -dct int -nosmooth decodes (accurate integer transform,
// replicating up-sampler), with four-component images handed out as CMYK.
#pragma once

#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace libjpegref {

using Bytes = std::vector<uint8_t>;

struct Image {
  int width = 0;
  int height = 0;
  int components = 0;
  Bytes pixels;
};

struct ErrorManager {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

// fullChroma: every component at full resolution (4:4:4) instead of libjpeg's 4:2:0 default.
inline Bytes Encode(const Image& image, J_COLOR_SPACE in, J_COLOR_SPACE coded, int quality, bool progressive = false,
                    bool fullChroma = false) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = image.components;
  cinfo.in_color_space = in;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, coded);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (fullChroma) {
    for (int c = 0; c < cinfo.num_components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t rowBytes = static_cast<size_t>(image.width) * image.components;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(image.pixels.data()) + rowBytes * cinfo.next_scanline;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  free(buffer);
  return out;
}

// An empty image when libjpeg refuses the data.
inline Image Decode(const Bytes& jpeg) {
  jpeg_decompress_struct cinfo;
  ErrorManager error;
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<ErrorManager*>(c->err)->jump, 1); };
  error.manager.output_message = [](j_common_ptr) {};
  Image image;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return Image{};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = FALSE;
  cinfo.do_block_smoothing = FALSE;
  if (cinfo.num_components == 4) cinfo.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&cinfo);
  image.width = static_cast<int>(cinfo.output_width);
  image.height = static_cast<int>(cinfo.output_height);
  image.components = cinfo.output_components;
  const size_t rowBytes = static_cast<size_t>(image.width) * image.components;
  image.pixels.resize(rowBytes * image.height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image.pixels.data() + rowBytes * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return image;
}

}  // namespace libjpegref
