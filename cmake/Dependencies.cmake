# Outside libraries installed from Debian (scripts/packages.txt).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
pkg_check_modules(OPENJPEG REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw)
find_library(MNG_LIBRARY NAMES mng REQUIRED)
find_library(JBIG_LIBRARY NAMES jbig REQUIRED)
find_path(JBIG_INCLUDE_DIR jbig.h REQUIRED)

# The codecs of image/ and its metafile text (FreeType) use these; the layers link what they use
# (cmake/Layers.cmake).
add_library(vellumor_image_deps INTERFACE)
target_link_libraries(vellumor_image_deps INTERFACE
  PNG::PNG JPEG::JPEG TIFF::TIFF PkgConfig::OPENJPEG PkgConfig::LIBRAW PkgConfig::FREETYPE ${MNG_LIBRARY} ${JBIG_LIBRARY})
target_include_directories(vellumor_image_deps INTERFACE ${JBIG_INCLUDE_DIR})

# All of them, for the tests, tools and benchmarks that check against the outside libraries directly.
add_library(vellumor_deps INTERFACE)
target_link_libraries(vellumor_deps INTERFACE
  PkgConfig::FREETYPE PkgConfig::FONTCONFIG ZLIB::ZLIB vellumor_image_deps Threads::Threads ${CMAKE_DL_LIBS})
