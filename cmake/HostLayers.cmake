# Which folder may include which, checked by the compiler rather than by review.
#
# Every include is written from the source root ("host/data/engine.h"), yet no target is given
# the source root as an include path. Each folder has a face instead: a directory in the build
# tree holding one symbolic link, FOLDER -> the source folder, offered by the interface target
# face::ID (ID is FOLDER with '_' for '/'). A face carries the faces of the folders FOLDER may
# use, so a target given a folder's face sees that folder and what lies beneath it, and an include
# of any other folder fails with "No such file or directory". docs/layering.md draws the graph.

set(HOST_FACES_DIR ${CMAKE_BINARY_DIR}/faces)

# host_layer(FOLDER [USES FOLDER...]): FOLDER's face, and the folders its code may include.
function(host_layer folder)
  cmake_parse_arguments(L "" "" "USES" ${ARGN})
  if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${folder})
    message(FATAL_ERROR "host_layer: there is no folder ${folder}")
  endif()
  string(REPLACE "/" "_" id "${folder}")
  set(root ${HOST_FACES_DIR}/${id})
  set(link ${root}/${folder})
  # A build tree kept across a move of the sources gets its links pointed anew.
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} target)
    if(NOT target STREQUAL ${CMAKE_SOURCE_DIR}/${folder})
      file(REMOVE ${link})
    endif()
  endif()
  if(NOT IS_SYMLINK ${link})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  endif()
  add_library(face_${id} INTERFACE)
  add_library(face::${id} ALIAS face_${id})
  target_include_directories(face_${id} INTERFACE ${root})
  foreach(used IN LISTS L_USES)
    string(REPLACE "/" "_" used_id "${used}")
    # A name with '::' must be a target: a misspelt folder stops the configure.
    target_link_libraries(face_${id} INTERFACE face::${used_id})
  endforeach()
endfunction()

# The graph. A folder sees what it lists and, through them, what they list.
host_layer(host/core)
host_layer(host/data     USES host/core)
host_layer(host/widgets  USES host/core host/data)          # the list picker reads a query
host_layer(host/report   USES host/core host/data host/widgets)
host_layer(host/forms    USES host/core host/widgets host/report)
host_layer(host/runtime  USES host/core)
host_layer(params        USES host/core)
host_layer(host/app/demo USES host/core host/data)
host_layer(host/app      USES host/core host/data host/widgets host/forms host/report host/runtime
                              host/app/demo)
host_layer(Cli_fxm47500  USES host/core host/data host/widgets host/forms host/report params)
host_layer(PKG_FXM47500  USES Cli_fxm47500 host/runtime)

# Test folders whose headers are included from the source root (benchmarks share tests/support).
# A test sees these and the faces of what it links.
host_layer(tests/support USES host/core)
host_layer(tests/report  USES tests/support host/app/demo host/report host/forms params)
host_layer(tests/app     USES tests/support host/app/demo)
host_layer(tests/screen  USES tests/support Cli_fxm47500 host/runtime)
host_layer(tests/display USES tests/support host/app)
host_layer(bench/support USES host/core host/data host/report host/forms host/app/demo)
