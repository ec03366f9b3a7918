# The Qt 6 Widgets backend of quadfill_forms (included by CMakeLists.txt).
target_sources(quadfill_forms PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Forms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QtApplication.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QtBackend.h
  ${CMAKE_CURRENT_LIST_DIR}/QtTimer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QtWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Testing.h)
