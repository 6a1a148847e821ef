# korvane_embed_bytes(<target> <file> <symbol> <header>)
# Compiles the bytes of <file> into <target> as `std::span<const std::uint8_t> <symbol>`,
# declared in <header>; rebuilt when the file changes.
function(korvane_embed_bytes target file symbol header)
  get_filename_component(name ${file} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DNAME=${symbol} -DHEADER=${header}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE ${out})
endfunction()

# korvane_embed_assets(<target> <folder> <namespace> <name> [DEPENDS targets...])
# Compiles every file of <folder> into <target> as an embedded-asset table (<name>_FILES and
# <name>_SCRIPT_HASHES in <namespace>, see tools/embed-assets.mjs).
function(korvane_embed_assets target folder namespace name)
  cmake_parse_arguments(E "" "" "DEPENDS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_assets.cpp)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${folder}/*)
  find_program(NODE node REQUIRED)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${NODE} ${PROJECT_SOURCE_DIR}/tools/embed-assets.mjs ${folder} ${out} ${namespace}
            ${name}
    DEPENDS ${files} ${E_DEPENDS} ${PROJECT_SOURCE_DIR}/tools/embed-assets.mjs
    COMMENT "Embedding the files of ${folder}")
  target_sources(${target} PRIVATE ${out})
endfunction()
