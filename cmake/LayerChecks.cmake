# Build checks of the layers, run by CTest.
#
# LayerCheck.<layer>.*: a file compiled with exactly a layer's include directories finds a header of its own
# layer and does not find one of the layer above it, so an include that points up the stack fails to build.
# The programs are checked the same way against their own include roots: they reach the engine only through the
# conversion service. A header in angle brackets is an outside library's: only the layers that use it see it.
# LayerCheck.SystemHeaders: no file outside platform/ includes an operating-system header.

set(VELLUMOR_LAYER_CHECKS
  # layer     a header it sees                    a header of a layer above it
  "platform   platform/Paths.h                    base/ByteString.h"
  "base       base/ByteString.h                   engine/document/PdfValue.h"
  "document   engine/document/PdfPage.h           engine/content/PdfOutputDevice.h"
  "document   engine/document/PdfStream.h         engine/streams/PdfFlateDecoder.h"
  "document   engine/document/PdfGlobalSettings.h engine/fonts/PdfCMapCache.h"
  "streams    engine/streams/PdfFlateDecoder.h    engine/fonts/PdfFont.h"
  "fonts      engine/fonts/PdfFont.h              engine/content/PdfGraphicsState.h"
  "content    engine/content/PdfGraphicsState.h   engine/raster/RasterOutputDevice.h"
  "image      image/PixImage.h                    engine/document/PdfValue.h"
  "raster     engine/raster/RasterOutputDevice.h  convert/PageRenderer.h"
  "convert    convert/PageRenderer.h              cli/Program.h"
  "gui        gui/SettingsFile.h                  engine/raster/RasterOutputDevice.h"
  "gui        convert/ConverterHandle.h           engine/document/PdfValue.h"
  "cli        cli/Program.h                       engine/content/PdfGraphicsState.h"
  "cli        convert/ConverterHandle.h           gui/SettingsFile.h"
  "content    engine/content/PdfOutputDevice.h    <ft2build.h>"
  "convert    convert/ConverterHandle.h           <openjpeg.h>")
# The targets whose include directories stand for the programs.
set(VELLUMOR_CHECK_TARGET_gui vellumor_gui_core)
set(VELLUMOR_CHECK_TARGET_cli vellumorcmd)

set(checkDir ${CMAKE_BINARY_DIR}/layer-checks)
file(MAKE_DIRECTORY ${checkDir})
set(index 0)
foreach(row ${VELLUMOR_LAYER_CHECKS})
  string(REGEX REPLACE " +" ";" row "${row}")
  list(GET row 0 layer)
  list(GET row 1 own)
  list(GET row 2 above)
  math(EXPR index "${index} + 1")
  foreach(kind own above)
    set(file ${checkDir}/${layer}-${index}-${kind}.cpp)
    set(header ${${kind}})
    if(header MATCHES "^<(.*)>$")
      set(header ${CMAKE_MATCH_1})
      file(WRITE ${file} "#include <${header}>\n")
    else()
      file(WRITE ${file} "#include \"${header}\"\n")
    endif()
    set(target ${layer})
    if(DEFINED VELLUMOR_CHECK_TARGET_${layer})
      set(target ${VELLUMOR_CHECK_TARGET_${layer}})
    endif()
    if(NOT TARGET ${target})
      continue()
    endif()
    set(command ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
        "-I$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,$<SEMICOLON>-I>" ${file})
    get_filename_component(stem ${header} NAME_WE)
    if(kind STREQUAL "own")
      add_test(NAME LayerCheck.${layer}.Sees${stem} COMMAND ${command} COMMAND_EXPAND_LISTS)
    else()
      add_test(NAME LayerCheck.${layer}.CannotInclude${stem} COMMAND ${command} COMMAND_EXPAND_LISTS)
      # Only a missing header counts as the expected failure, not some other compile error.
      set_tests_properties(LayerCheck.${layer}.CannotInclude${stem} PROPERTIES
        PASS_REGULAR_EXPRESSION "${header}: No such file or directory")
    endif()
  endforeach()
endforeach()

add_test(NAME LayerCheck.SystemHeaders
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/CheckSystemHeaders.cmake)
