# pemtor_stamp_executable(<target> [NAME <name>] [VERSION <dotted>]
#                         [BUILD_NUMBER <digits>] [SERVER_VERSION <dotted>])
# After each link, fills the build stamp of <target>'s program file with the
# name (default "pemtor"), the version (default the project's), the build
# number (default $ENV{PEMTOR_BUILD_NUMBER} at configure time, else 0), the
# second version (default the version), the time of stamping and the host.
set(PEMTOR_STAMP_DIR ${CMAKE_CURRENT_LIST_DIR})

if(NOT TARGET pemtor-stamp)
  add_executable(pemtor-stamp ${PEMTOR_STAMP_DIR}/stamp_main.cpp)
  target_link_libraries(pemtor-stamp PRIVATE support)
endif()

function(pemtor_stamp_executable target)
  cmake_parse_arguments(ARG "" "NAME;VERSION;BUILD_NUMBER;SERVER_VERSION" "" ${ARGN})
  if(NOT ARG_NAME)
    set(ARG_NAME pemtor)
  endif()
  if(NOT ARG_VERSION)
    set(ARG_VERSION ${PROJECT_VERSION})
  endif()
  if(NOT ARG_BUILD_NUMBER)
    if(DEFINED ENV{PEMTOR_BUILD_NUMBER})
      set(ARG_BUILD_NUMBER $ENV{PEMTOR_BUILD_NUMBER})
    else()
      set(ARG_BUILD_NUMBER 0)
    endif()
  endif()
  if(NOT ARG_SERVER_VERSION)
    set(ARG_SERVER_VERSION ${ARG_VERSION})
  endif()
  add_dependencies(${target} pemtor-stamp)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND pemtor-stamp $<TARGET_FILE:${target}> ${ARG_NAME} ${ARG_VERSION} ${ARG_BUILD_NUMBER} ${ARG_SERVER_VERSION}
    COMMENT "Stamping ${target} with version ${ARG_VERSION} build ${ARG_BUILD_NUMBER}"
    VERBATIM)
endfunction()
