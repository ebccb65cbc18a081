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
  set_property(GLOBAL PROPERTY HOST_LAYER_KNOWN_${id} TRUE)
  set_property(GLOBAL PROPERTY HOST_LAYER_USES_${id} ${L_USES})
  add_library(face_${id} INTERFACE)
  add_library(face::${id} ALIAS face_${id})
  target_include_directories(face_${id} INTERFACE ${root})
  foreach(used IN LISTS L_USES)
    string(REPLACE "/" "_" used_id "${used}")
    # A name with '::' must be a target: a misspelt folder stops the configure.
    target_link_libraries(face_${id} INTERFACE face::${used_id})
  endforeach()
endfunction()

# host_layer_library(FOLDER TARGET): TARGET holds FOLDER's code. It is linked to the libraries of
# the folders FOLDER uses, and to nothing else (publicly: what links it may call what it may call).
# A shared library refuses undefined symbols, so that a call to a folder it may not use fails to
# link even where no include names that folder (a declaration written by hand). A static or object
# library is linked the same way into a shared object of its own under link-checks/, built with
# everything else. The folders it uses must have their libraries already.
function(host_layer_library folder target)
  string(REPLACE "/" "_" id "${folder}")
  get_property(known GLOBAL PROPERTY HOST_LAYER_KNOWN_${id})
  if(NOT known)
    message(FATAL_ERROR "host_layer_library: ${folder} has no host_layer line")
  endif()
  set_property(GLOBAL PROPERTY HOST_LAYER_TARGET_${id} ${target})
  set_property(GLOBAL PROPERTY HOST_LAYER_FOLDER_OF_${target} ${folder})
  get_property(uses GLOBAL PROPERTY HOST_LAYER_USES_${id})
  set(libraries)
  foreach(used IN LISTS uses)
    string(REPLACE "/" "_" used_id "${used}")
    get_property(library GLOBAL PROPERTY HOST_LAYER_TARGET_${used_id})
    if(NOT library)
      message(FATAL_ERROR "host_layer_library: ${folder} uses ${used}, which has no library yet")
    endif()
    list(APPEND libraries ${library})
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "OBJECT_LIBRARY")
    target_link_libraries(${target} PRIVATE ${libraries})
  else()
    target_link_libraries(${target} PUBLIC ${libraries})
  endif()
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
    return()
  endif()
  add_library(${target}_links SHARED)
  set_target_properties(${target}_links PROPERTIES LINKER_LANGUAGE CXX
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/link-checks)
  if(type STREQUAL "OBJECT_LIBRARY")
    target_sources(${target}_links PRIVATE $<TARGET_OBJECTS:${target}>)
    target_link_libraries(${target}_links PRIVATE ${libraries})
  else()
    target_link_libraries(${target}_links PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
  endif()
  target_link_options(${target}_links PRIVATE -Wl,--no-undefined)
endfunction()

# host_layer_libraries(FOLDER OUT): the libraries FOLDER's code may be linked to, through the
# folders it uses and the ones they use.
function(host_layer_libraries folder out)
  set(pending ${folder})
  set(seen)
  set(libraries)
  while(pending)
    list(POP_FRONT pending current)
    string(REPLACE "/" "_" id "${current}")
    get_property(uses GLOBAL PROPERTY HOST_LAYER_USES_${id})
    foreach(used IN LISTS uses)
      if(NOT used IN_LIST seen)
        list(APPEND seen ${used})
        list(APPEND pending ${used})
        string(REPLACE "/" "_" used_id "${used}")
        get_property(library GLOBAL PROPERTY HOST_LAYER_TARGET_${used_id})
        if(library)
          list(APPEND libraries ${library})
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# The graph. A folder sees what it lists and, through them, what they list.
host_layer(host/core)
host_layer(host/data     USES host/core)
host_layer(host/widgets  USES host/core host/data)          # the list picker reads a query
# The report pack, in rooms: the definition; its layout and the back ends that write it; the run
# that reads the queries and hands the layout its rows; the windows over all of them.
host_layer(host/report/definition USES host/core host/data) # a query's text is checked to only read
host_layer(host/report/layout     USES host/core host/report/definition)
host_layer(host/report/run        USES host/core host/data host/report/definition host/report/layout)
host_layer(host/report/windows    USES host/core host/data host/widgets host/report/definition
                                       host/report/layout host/report/run)
host_layer(host/forms    USES host/core host/widgets host/report/definition host/report/run
                              host/report/windows)
host_layer(host/runtime  USES host/core)
host_layer(params        USES host/core)
host_layer(host/app/demo USES host/core host/data)
host_layer(host/app      USES host/core host/data host/widgets host/forms host/report/definition
                              host/report/run host/report/windows host/runtime host/app/demo)
host_layer(Cli_fxm47500  USES host/core host/data host/widgets host/forms host/report/run params)
host_layer(PKG_FXM47500  USES Cli_fxm47500 host/runtime)

# Test folders whose headers are included from the source root (benchmarks share tests/support).
# A test sees these and the faces of what it links.
host_layer(tests/support USES host/core)
host_layer(tests/report  USES tests/support host/app/demo host/report/windows host/forms params)
host_layer(tests/screen  USES tests/support Cli_fxm47500 host/runtime)
host_layer(tests/display USES tests/support host/app)
host_layer(tests/app     USES tests/support host/app/demo)
host_layer(bench/support USES host/core host/data host/report/windows host/forms host/app/demo)
