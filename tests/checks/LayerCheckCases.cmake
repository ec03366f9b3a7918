# Configures small projects under SCRATCH that call
# quadfill_check_links_no_window_system(top) and fails unless each is accepted
# or refused as its case says: a window system's library, or the browser's
# libraries as Emscripten links them, reached directly or through another
# library, is refused.
# Run with -DQUADFILL_SOURCE_DIR=<root> -DSCRATCH=<scratch folder>.
set(cases
  # how top links | expected
  "target_link_libraries(top INTERFACE base)|accepted"
  "target_link_libraries(base INTERFACE m)\ntarget_link_libraries(top INTERFACE base)|accepted"
  "target_link_options(base INTERFACE -sALLOW_MEMORY_GROWTH=1)\ntarget_link_libraries(top INTERFACE base)|accepted"
  "target_link_libraries(top INTERFACE Qt6::Widgets)|refused"
  "target_link_libraries(base INTERFACE user32)\ntarget_link_libraries(top INTERFACE base)|refused"
  "target_link_libraries(top INTERFACE html5)|refused"
  "target_link_libraries(base INTERFACE -lembind)\ntarget_link_libraries(top INTERFACE base)|refused"
  "target_link_options(base INTERFACE -lhtml5)\ntarget_link_libraries(top INTERFACE base)|refused"
  "target_link_options(top INTERFACE --js-library=web.js)|refused"
  "target_link_options(base INTERFACE --bind)\ntarget_link_libraries(top INTERFACE base)|refused")
set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 links)
  list(GET parts 1 expected)
  string(REPLACE "\\n" "\n" links "${links}")
  set(project "${SCRATCH}/${index}")
  math(EXPR index "${index} + 1")
  file(REMOVE_RECURSE "${project}")
  file(WRITE "${project}/CMakeLists.txt"
    "cmake_minimum_required(VERSION 3.25)\nproject(layers NONE)\n"
    "include(${QUADFILL_SOURCE_DIR}/cmake/CheckLayers.cmake)\n"
    "add_library(base INTERFACE)\nadd_library(top INTERFACE)\n${links}\n"
    "quadfill_check_links_no_window_system(top)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(result EQUAL 0)
    set(outcome accepted)
  elseif(errors MATCHES "top must not link a window system")
    set(outcome refused)
  else()
    list(APPEND failures "${links}: failed otherwise: ${errors}")
    continue()
  endif()
  if(NOT outcome STREQUAL expected)
    list(APPEND failures "${links}: ${outcome}, expected ${expected}")
  endif()
endforeach()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The layer check:\n  ${text}")
endif()
