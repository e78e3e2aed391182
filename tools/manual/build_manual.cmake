# Typesets the user manual: groff -ms to PDF, A4, the page pictures found in
# PICTURES. A warning of groff stops the build, as an error would, so that the
# document never ships with a fault of its source. The creation date is
# fixed: the same sources give the same file.
#   cmake -DGROFF=... -DSOURCE=manual.ms -DPICTURES=folder -DOUTPUT=Manual.pdf -P build_manual.cmake
get_filename_component(source_dir ${SOURCE} DIRECTORY)
set(ENV{SOURCE_DATE_EPOCH} 1767225600)
execute_process(
  COMMAND ${GROFF} -ms -t -ww -Tpdf -dpaper=a4 -P-pa4 -I ${PICTURES} -I ${source_dir} ${SOURCE}
  OUTPUT_FILE ${OUTPUT}.part
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "groff could not typeset ${SOURCE}:\n${errors}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
