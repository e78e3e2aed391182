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
add_custom_command(
  OUTPUT ${KIVO_DATA_BUILD_DIR}/KIVO.gui ${KIVO_GEN_DIR}/unbound_descriptors.txt ${KIVO_GEN_DIR}/captions.txt
  COMMAND layoutgen ${CMAKE_SOURCE_DIR}/tools/layoutgen/pages.txt ${KIVO_DATA_BUILD_DIR}/KIVO.gui
          ${KIVO_GEN_DIR}/unbound_descriptors.txt ${KIVO_GEN_DIR}/pages ${KIVO_GEN_DIR}/captions.txt
  DEPENDS layoutgen ${CMAKE_SOURCE_DIR}/tools/layoutgen/pages.txt
  COMMENT "Generating the editor layout")
add_custom_target(layout ALL DEPENDS ${KIVO_DATA_BUILD_DIR}/KIVO.gui)
