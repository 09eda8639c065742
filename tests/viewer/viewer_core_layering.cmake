# Fails, naming each offending line, when a file of the viewer's core (every
# file under VIEWER_DIR outside windows/) includes a window's header or a
# header of Qt Widgets (one in WIDGETS_DIR, or a <QtWidgets/...> path): the
# core stays usable and testable without windows. The compiler refuses a
# widget's header (nothing under the core links Qt Widgets), but not a
# window's header that includes none.
# Run as: cmake -DVIEWER_DIR=<src/viewer> -DWIDGETS_DIR=<.../QtWidgets> -P viewer_core_layering.cmake
if(NOT IS_DIRECTORY "${VIEWER_DIR}" OR NOT IS_DIRECTORY "${WIDGETS_DIR}")
  message(FATAL_ERROR "VIEWER_DIR and WIDGETS_DIR must name folders")
endif()
file(GLOB_RECURSE files ${VIEWER_DIR}/*.h ${VIEWER_DIR}/*.cpp)
list(FILTER files EXCLUDE REGEX "^${VIEWER_DIR}/windows/")
if(NOT files)
  message(FATAL_ERROR "no core files under ${VIEWER_DIR}")
endif()
set(offenders "")
foreach(file IN LISTS files)
  file(RELATIVE_PATH name ${VIEWER_DIR} ${file})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*).*" "\\1" included "${line}")
    if(included MATCHES "^(viewer/windows/|QtWidgets/|QtWidgets$)" OR EXISTS "${WIDGETS_DIR}/${included}")
      string(APPEND offenders "\n  ${name}: ${line}")
    endif()
  endforeach()
endforeach()
if(offenders)
  message(FATAL_ERROR "the viewer's core includes the windows' side:${offenders}")
endif()
