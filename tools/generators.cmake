# The editor's skin bitmaps and glyph strips: generated at build time into the
# build tree and compiled into the platform layer (and so the module) as the
# module's bitmap resources.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
set(KIVO_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" CACHE FILEPATH "DejaVu Sans, the source of the editor's font strips")
if(NOT EXISTS ${KIVO_FONT_FILE})
  message(FATAL_ERROR "DejaVu Sans not found at ${KIVO_FONT_FILE} (Debian package fonts-dejavu-core)")
endif()

add_executable(skin_gen ${CMAKE_SOURCE_DIR}/tools/skin_gen/skin_gen.cpp)
target_link_libraries(skin_gen PRIVATE PkgConfig::PNG)
add_executable(font_gen ${CMAKE_SOURCE_DIR}/tools/font_gen/font_gen.cpp)
target_link_libraries(font_gen PRIVATE PkgConfig::PNG PkgConfig::FREETYPE)

set(KIVO_GEN_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${KIVO_GEN_DIR})
add_custom_command(
  OUTPUT ${KIVO_GEN_DIR}/skin_resources.cpp ${KIVO_GEN_DIR}/skin_contact_sheet.png
  COMMAND skin_gen ${KIVO_GEN_DIR}/skin_resources.cpp ${KIVO_GEN_DIR}/skin_contact_sheet.png
  DEPENDS skin_gen
  COMMENT "Drawing the skin bitmaps")
add_custom_command(
  OUTPUT ${KIVO_GEN_DIR}/font_resources.cpp ${KIVO_GEN_DIR}/font_contact_sheet.png
  COMMAND font_gen ${KIVO_FONT_FILE} ${KIVO_GEN_DIR}/font_resources.cpp ${KIVO_GEN_DIR}/font_contact_sheet.png
  DEPENDS font_gen ${KIVO_FONT_FILE}
  COMMENT "Rendering the glyph strips")
# Plain data: no sanitizer instrumentation needed, and it compiles faster without optimisation.
set_source_files_properties(${KIVO_GEN_DIR}/skin_resources.cpp ${KIVO_GEN_DIR}/font_resources.cpp
  PROPERTIES GENERATED TRUE COMPILE_OPTIONS "-O0")
target_sources(kivo_platform PRIVATE ${KIVO_GEN_DIR}/skin_resources.cpp ${KIVO_GEN_DIR}/font_resources.cpp)

# The layout file "KIVO.gui" in the build tree's data folder (not committed),
# the list of descriptors no widget binds yet, and a screenshot of every page.
add_executable(layoutgen ${CMAKE_SOURCE_DIR}/tools/layoutgen/layoutgen.cpp)
target_link_libraries(layoutgen PRIVATE kivo_core)
set(KIVO_DATA_BUILD_DIR ${CMAKE_BINARY_DIR}/data)
file(MAKE_DIRECTORY ${KIVO_DATA_BUILD_DIR} ${KIVO_GEN_DIR}/pages)
# The editor's 13 pages, as the manual shows them.
set(KIVO_PAGE_PICTURES "")
foreach(page RANGE 0 12)
  string(REGEX REPLACE "^([0-9])$" "0\\1" page ${page})
  list(APPEND KIVO_PAGE_PICTURES ${KIVO_GEN_DIR}/pages/page_${page}.png)
endforeach()
add_custom_command(
  OUTPUT ${KIVO_DATA_BUILD_DIR}/KIVO.gui ${KIVO_GEN_DIR}/unbound_descriptors.txt ${KIVO_GEN_DIR}/captions.txt
         ${KIVO_PAGE_PICTURES}
  COMMAND layoutgen ${CMAKE_SOURCE_DIR}/tools/layoutgen/pages.txt ${KIVO_DATA_BUILD_DIR}/KIVO.gui
          ${KIVO_GEN_DIR}/unbound_descriptors.txt ${KIVO_GEN_DIR}/pages ${KIVO_GEN_DIR}/captions.txt
  DEPENDS layoutgen ${CMAKE_SOURCE_DIR}/tools/layoutgen/pages.txt
  COMMENT "Generating the editor layout")
add_custom_target(layout ALL DEPENDS ${KIVO_DATA_BUILD_DIR}/KIVO.gui)

# The user manual "Manual.pdf" in the data folder, which Help opens: the text
# of docs/manual/ typeset by groff's PDF device (Debian package groff), with
# the pictures of the pages above placed as one-page PDFs (manual_picture).
# The date in the document is fixed, so the same sources give the same bytes.
find_program(KIVO_GROFF groff)
if(NOT KIVO_GROFF)
  message(FATAL_ERROR "groff not found (Debian package groff): it typesets the user manual")
endif()
find_package(ZLIB REQUIRED)
add_executable(manual_picture ${CMAKE_SOURCE_DIR}/tools/manual/manual_picture.cpp)
target_link_libraries(manual_picture PRIVATE PkgConfig::PNG ZLIB::ZLIB)
set(KIVO_MANUAL_PICTURE_DIR ${KIVO_GEN_DIR}/manual)
file(MAKE_DIRECTORY ${KIVO_MANUAL_PICTURE_DIR})
set(KIVO_MANUAL_PICTURES "")
foreach(picture ${KIVO_PAGE_PICTURES})
  get_filename_component(name ${picture} NAME_WE)
  add_custom_command(
    OUTPUT ${KIVO_MANUAL_PICTURE_DIR}/${name}.pdf
    COMMAND manual_picture ${picture} ${KIVO_MANUAL_PICTURE_DIR}/${name}.pdf
    DEPENDS manual_picture ${picture}
    VERBATIM)
  list(APPEND KIVO_MANUAL_PICTURES ${KIVO_MANUAL_PICTURE_DIR}/${name}.pdf)
endforeach()
file(GLOB KIVO_MANUAL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/manual/*.ms)
set(KIVO_MANUAL ${KIVO_DATA_BUILD_DIR}/Manual.pdf)
add_custom_command(
  OUTPUT ${KIVO_MANUAL}
  COMMAND ${CMAKE_COMMAND} -DGROFF=${KIVO_GROFF} -DSOURCE=${CMAKE_SOURCE_DIR}/docs/manual/manual.ms
          -DPICTURES=${KIVO_MANUAL_PICTURE_DIR} -DOUTPUT=${KIVO_MANUAL}
          -P ${CMAKE_SOURCE_DIR}/tools/manual/build_manual.cmake
  DEPENDS ${KIVO_MANUAL_SOURCES} ${KIVO_MANUAL_PICTURES} ${CMAKE_SOURCE_DIR}/tools/manual/build_manual.cmake
  COMMENT "Typesetting the user manual"
  VERBATIM)
add_custom_target(manual ALL DEPENDS ${KIVO_MANUAL})
