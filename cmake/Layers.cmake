# The layers of the library, lowest first. Each layer is one static library of the folders it names (every .cpp
# under them, so new files join their layer without edits here) and links only the layers it names below it.
# Each compiles against an include root of its own, made in the build tree, that holds links to its folders and
# to those of the layers under it and nothing else: an include line that points up the stack does not compile.
#
#   platform   the thin Linux layer: files, folders, paths, processes, time, locks, installed fonts, screen
#   base       support library: checked allocation, byte strings, lists, hash tables, file helpers
#   document   PDF document model (engine/document)
#   streams    stream decoders and the filter factory (engine/streams)
#   fonts      fonts, CMaps, Unicode maps, font-file parsers (engine/fonts)
#   content    content interpreter and output-device interface (engine/content)
#   image      PixImage, image streams, codecs, BMP structures and metafiles (image)
#   raster     raster output device over FreeType (engine/raster)
#   convert    conversion service (convert)

set(VELLUMOR_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# vellumor_include_root(NAME folder...): the include root NAME, with links to exactly these folders.
function(vellumor_include_root name)
  set(root ${VELLUMOR_LAYER_ROOTS}/${name})
  foreach(dir ${ARGN})
    get_filename_component(parent ${root}/${dir} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${dir})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${root}/${dir} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# vellumor_layer(NAME [WHOLE] DIRS folder... [LINKS layer...])
# WHOLE: the layers above link this one whole, because it completes members of a lower layer through an
# installer that runs when the program starts (the filter factory, the settings object's font tables) and that
# nothing references by name.
function(vellumor_layer name)
  cmake_parse_arguments(L "WHOLE" "" "DIRS;LINKS" ${ARGN})
  set(visible ${L_DIRS})
  foreach(lower ${L_LINKS})
    get_property(lowerDirs GLOBAL PROPERTY VELLUMOR_LAYER_DIRS_${lower})
    list(APPEND visible ${lowerDirs})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_property(GLOBAL PROPERTY VELLUMOR_LAYER_DIRS_${name} ${visible})

  vellumor_include_root(${name} ${visible})
  set(root ${VELLUMOR_LAYER_ROOTS}/${name})

  set(sources "")
  foreach(dir ${L_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${root})
  target_compile_options(${name} PRIVATE ${VELLUMOR_WARNINGS})
  set(links "")
  foreach(lower ${L_LINKS})
    get_property(whole GLOBAL PROPERTY VELLUMOR_LAYER_WHOLE_${lower})
    if(whole)
      list(APPEND links "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lower}>")
    else()
      list(APPEND links ${lower})
    endif()
  endforeach()
  target_link_libraries(${name} PUBLIC ${links})
  set_property(GLOBAL PROPERTY VELLUMOR_LAYER_WHOLE_${name} ${L_WHOLE})
  set_property(GLOBAL APPEND PROPERTY VELLUMOR_LAYERS ${name})
endfunction()

vellumor_layer(platform DIRS platform)
# Each outside library is linked by the layer that uses it, PUBLIC only where that layer's headers include it,
# so that no other layer sees its headers.
# libacl and libattr carry a replaced file's access control list and extended attributes over to its successor.
target_link_libraries(platform PRIVATE PkgConfig::FONTCONFIG Threads::Threads ${CMAKE_DL_LIBS} acl attr)
vellumor_layer(base DIRS base LINKS platform)
vellumor_layer(document DIRS engine/document LINKS base)
vellumor_layer(streams WHOLE DIRS engine/streams LINKS document)
vellumor_layer(fonts WHOLE DIRS engine/fonts LINKS streams)
vellumor_layer(content DIRS engine/content LINKS fonts)
vellumor_layer(image DIRS image LINKS base)
target_link_libraries(image PUBLIC ZLIB::ZLIB PRIVATE vellumor_image_deps)
vellumor_layer(raster DIRS engine/raster LINKS content image)
target_link_libraries(raster PUBLIC PkgConfig::FREETYPE)
vellumor_layer(convert DIRS convert LINKS raster image)
target_sources(convert PRIVATE ${CMAKE_SOURCE_DIR}/cmake/Version.cpp)
target_compile_definitions(convert PUBLIC VELLUMOR_VERSION="${PROJECT_VERSION}")

# The whole library, as the tools, the benchmarks, the fuzz targets and the tests link it. They sit above every
# layer and reach into any of them, so they include from the project root and see every outside library.
add_library(vellumor INTERFACE)
target_include_directories(vellumor INTERFACE ${CMAKE_SOURCE_DIR})
target_link_libraries(vellumor INTERFACE convert vellumor_deps)

# The two programs reach the engine only through the conversion service: they link the library without its
# include root, and their own root holds their folder, convert and the layers its headers include, and no
# engine folder.
set(VELLUMOR_PROGRAM_DIRS convert image base platform)
add_library(vellumor_program_base INTERFACE)
target_link_libraries(vellumor_program_base INTERFACE $<LINK_ONLY:convert>)
target_compile_definitions(vellumor_program_base INTERFACE VELLUMOR_VERSION="${PROJECT_VERSION}")
