# Build-wide compiler settings: warnings, sanitizers and ccache.
set(PEMTOR_SANITIZE "" CACHE STRING "Sanitizers to build with: asan (address+undefined), tsan, or empty")

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# Every symbol bound at load: the dynamic linker's lazy binding saves the vector
# registers on the stack at a function's first call, and with them whatever
# text they held last (a password being converted), where nothing wipes it.
add_link_options(LINKER:-z,now)

if(PEMTOR_SANITIZE STREQUAL "asan")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(PEMTOR_SANITIZE STREQUAL "tsan")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT PEMTOR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown PEMTOR_SANITIZE value '${PEMTOR_SANITIZE}'")
endif()

# pemtor_add_library(<name> [DEPS <targets>...]): one static library per source
# folder, made of every .cpp in it; headers are included as "<folder>/<file>.h".
function(pemtor_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# pemtor_add_tests(<name> [OWN_ENVIRONMENT] DEPS <targets>...): one GoogleTest
# program per test folder, made of every .cpp in it, registered test by test
# with CTest. It runs with the base library up (tests/common) unless the folder
# brings its own environment, and always in a folder of its own that TMPDIR
# names (tests/common/program_folder.cpp).
function(pemtor_add_tests name)
  cmake_parse_arguments(ARG "OWN_ENVIRONMENT" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock pemtor_program_folder)
  if(NOT ARG_OWN_ENVIRONMENT)
    target_link_libraries(${name} PRIVATE pemtor_test_environment)
  endif()
  target_compile_definitions(${name} PRIVATE PEMTOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Each test is named by GoogleTest's own name, which a parameterised case
  # takes from its name generator. CMake's "pretty values" would name it by
  # its printed parameter instead (bytes and pointers for a struct, changing
  # from build to build) and, where a generator named it, keep the whole
  # "# GetParam() = ..." comment of the listing in the name.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "TZ=UTC;LC_ALL=C.UTF-8")
  # For the check of all programs' test names (tests/CMakeLists.txt).
  set_property(GLOBAL APPEND PROPERTY PEMTOR_TEST_PROGRAMS ${name})
endfunction()

# pemtor_add_test_preload(<name> <source> FOR <test program> AS <definition>):
# a library a test preloads into the program it runs, to make a call of that
# program's wait; plain C, without the sanitizers, which a preloaded library
# cannot bring. The test program finds it through the definition.
function(pemtor_add_test_preload name source)
  cmake_parse_arguments(ARG "" "FOR;AS" "" ${ARGN})
  add_library(${name} SHARED ${source})
  target_compile_options(${name} PRIVATE -fno-sanitize=all)
  target_link_options(${name} PRIVATE -fno-sanitize=all)
  target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(${ARG_FOR} ${name})
  target_compile_definitions(${ARG_FOR} PRIVATE ${ARG_AS}="$<TARGET_FILE:${name}>")
endfunction()
