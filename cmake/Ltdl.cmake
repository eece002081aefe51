# libltdl is exported by the driver beside its own interface. Debian's static
# libltdl.a is not position-independent, so the sources that libtoolize ships
# are configured and built here, for this configuration's compiler flags.
find_program(KV_LIBTOOLIZE libtoolize REQUIRED)
set(KV_LTDL_DIR ${CMAKE_BINARY_DIR}/ltdl)
set(KV_LTDL_LIB ${KV_LTDL_DIR}/libltdl/.libs/libltdlc.a)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(KV_LTDL_CC "${CMAKE_C_COMPILER} -m32")
else()
  set(KV_LTDL_CC "${CMAKE_C_COMPILER}")
endif()

add_custom_command(
  OUTPUT ${KV_LTDL_LIB} ${KV_LTDL_DIR}/libltdl/ltdl.h
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${KV_LTDL_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_LTDL_DIR}
  COMMAND ${CMAKE_COMMAND} -E chdir ${KV_LTDL_DIR} ${KV_LIBTOOLIZE} --ltdl=libltdl --install --copy --quiet
  COMMAND ${CMAKE_COMMAND} -E chdir ${KV_LTDL_DIR}/libltdl
          sh configure --quiet --disable-shared --enable-static --with-pic
          "CC=${KV_LTDL_CC}" "CFLAGS=-O2 -g"
  COMMAND ${CMAKE_COMMAND} -E chdir ${KV_LTDL_DIR}/libltdl make --quiet
  COMMENT "Building libltdl from the libtool sources"
  VERBATIM)
add_custom_target(ltdl_build DEPENDS ${KV_LTDL_LIB})

add_library(ltdlc STATIC IMPORTED GLOBAL)
set_target_properties(ltdlc PROPERTIES IMPORTED_LOCATION ${KV_LTDL_LIB})
add_dependencies(ltdlc ltdl_build)
