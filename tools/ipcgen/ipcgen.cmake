# ipcgen_generate(<sources_var> <catalog_sources_var>
#                 PREFIX <include prefix> CATALOG <catalog name>
#                 IDL <files>... [IMPORT <dir>=<prefix>...])
# Runs the interface-definition compiler over the files at build time into
# ${CMAKE_CURRENT_BINARY_DIR}/generated/<prefix>/, so code includes the
# headers as "<prefix>/<name>.h". Sets <sources_var> to the protocol code
# (types, coders, printers, stubs, skeletons) and <catalog_sources_var> to
# the test catalog.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(IPCGEN_DIR ${CMAKE_CURRENT_LIST_DIR})

function(ipcgen_generate sources_var catalog_var)
  cmake_parse_arguments(ARG "" "PREFIX;CATALOG" "IDL;IMPORT" ${ARGN})
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/generated/${ARG_PREFIX})
  set(sources)
  set(catalog ${out_dir}/${ARG_CATALOG}.h ${out_dir}/${ARG_CATALOG}.cpp)
  foreach(idl IN LISTS ARG_IDL)
    get_filename_component(stem ${idl} NAME_WE)
    list(APPEND sources ${out_dir}/${stem}.h ${out_dir}/${stem}.cpp ${out_dir}/${stem}_server.cpp)
    list(APPEND catalog ${out_dir}/${stem}_catalog.h ${out_dir}/${stem}_catalog.cpp)
  endforeach()

  set(import_args)
  set(import_idl)
  foreach(import IN LISTS ARG_IMPORT)
    list(APPEND import_args --import ${import})
    string(REGEX REPLACE "=.*$" "" import_dir ${import})
    file(GLOB idl_files ${import_dir}/*.idl)
    list(APPEND import_idl ${idl_files})
  endforeach()
  file(GLOB generator ${IPCGEN_DIR}/ipcgen.py ${IPCGEN_DIR}/ipcgen_lib/*.py)

  add_custom_command(
    OUTPUT ${sources} ${catalog}
    COMMAND Python3::Interpreter ${IPCGEN_DIR}/ipcgen.py --out-dir ${out_dir} --include-prefix ${ARG_PREFIX}
            --catalog ${ARG_CATALOG} ${import_args} ${ARG_IDL}
    DEPENDS ${ARG_IDL} ${import_idl} ${generator}
    COMMENT "Compiling interface definitions into ${ARG_PREFIX}/"
    VERBATIM)
  set(${sources_var} ${sources} PARENT_SCOPE)
  set(${catalog_var} ${catalog} PARENT_SCOPE)
endfunction()
