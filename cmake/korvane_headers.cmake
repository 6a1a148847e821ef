# korvane_public_headers(<target> <prefix> [HEADERS <header>...])
# Makes <target> export its own headers and nothing else: its include directory is a folder of
# the build that holds, as <prefix>/<name>, a link to each of its headers (the *.hpp of the
# calling folder, or the HEADERS given: relative to it, or absolute for generated ones). So a
# file can name a header only of a library its target links ("url/url.hpp" needs url), and
# neither the folders beside a library's headers (the platform's posix/ and win32/, the
# framework's backends) nor the other libraries of its folder (config/) are reachable through
# it.
function(korvane_public_headers target prefix)
  cmake_parse_arguments(H "" "" "HEADERS" ${ARGN})
  if(NOT H_HEADERS)
    # A header added later gets its link at the next build.
    file(GLOB H_HEADERS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # Made anew at each configure, so that a removed or renamed header leaves no link behind.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${prefix})
  foreach(header IN LISTS H_HEADERS)
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    cmake_path(GET header FILENAME name)
    file(CREATE_LINK ${header} ${root}/${prefix}/${name} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
