# The resources of the Windows program (data/windows/): the icon, rendered at
# build time from data/quadfill.svg at the sizes the shell asks for, the
# version resource from the project's version and copyright, and the
# application manifest.
#   quadfill_add_windows_resources(TARGET ARCH)   ARCH: x86 or amd64

enable_language(RC)
find_program(QUADFILL_RSVG_CONVERT rsvg-convert)
find_program(QUADFILL_ICOTOOL icotool)
if(NOT QUADFILL_RSVG_CONVERT OR NOT QUADFILL_ICOTOOL)
  message(FATAL_ERROR "the Windows program's icon needs rsvg-convert (librsvg2-bin) and icotool "
                      "(icoutils)")
endif()

function(quadfill_add_windows_resources target arch)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(svg ${PROJECT_SOURCE_DIR}/data/quadfill.svg)

  # The small sizes as bitmaps; 256 as a PNG inside the file, as Windows
  # stores its own large icons.
  set(pngs "")
  foreach(size 16 24 32 48 64 256)
    set(png ${dir}/quadfill-${size}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${QUADFILL_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg}
      DEPENDS ${svg} VERBATIM)
    list(APPEND pngs ${png})
  endforeach()
  set(ico ${dir}/quadfill.ico)
  list(POP_BACK pngs large)
  add_custom_command(OUTPUT ${ico}
    COMMAND ${QUADFILL_ICOTOOL} -c -o ${ico} ${pngs} --raw=${large}
    DEPENDS ${pngs} ${large} VERBATIM)

  # The version as Windows writes it, four numbers.
  set(QUADFILL_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(QUADFILL_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(QUADFILL_MANIFEST_ARCH ${arch})
  # The holder as data/copyright names it.
  file(STRINGS ${PROJECT_SOURCE_DIR}/data/copyright holder REGEX "^Copyright: ")
  list(GET holder 0 holder)
  string(REGEX REPLACE "^Copyright: " "" holder "${holder}")
  set(QUADFILL_COPYRIGHT "Copyright (C) ${holder}")
  set(QUADFILL_ICO ${ico})
  set(QUADFILL_MANIFEST ${dir}/quadfill.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/data/windows/quadfill.manifest.in ${QUADFILL_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/data/windows/quadfill.rc.in ${dir}/quadfill.rc @ONLY)

  target_sources(${target} PRIVATE ${dir}/quadfill.rc)
  set_source_files_properties(${dir}/quadfill.rc PROPERTIES
    OBJECT_DEPENDS "${ico};${QUADFILL_MANIFEST}")
endfunction()
