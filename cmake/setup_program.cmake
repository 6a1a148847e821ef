# korvane_setup_program(<target> PROGRAM <exe> VERSION <1.2.3> OUTPUT <setup.exe>
#                       [WAIT_SECONDS <n>] [LOADER <dll>] [DEPENDS <targets or files>...])
# Builds the Windows setup program of packaging/korvane-setup.nsi with Debian's makensis: it
# installs PROGRAM as korvane-desktop.exe, the connector bundle of resources/ and the WebView2
# SDK's loader (or LOADER in its place, as WebView2Loader.dll). WAIT_SECONDS bounds the wait
# for a running program (the script's 30 unless given). The target is built with the rest of
# the build.
find_program(KORVANE_MAKENSIS makensis REQUIRED)

function(korvane_setup_program target)
  cmake_parse_arguments(S "" "PROGRAM;VERSION;OUTPUT;WAIT_SECONDS;LOADER" "DEPENDS" ${ARGN})
  if(NOT S_LOADER)
    set(S_LOADER ${KORVANE_WEBVIEW2_LOADER})
  endif()
  set(script ${PROJECT_SOURCE_DIR}/packaging/korvane-setup.nsi)
  file(GLOB_RECURSE resources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*)
  set(defines -DVERSION=${S_VERSION} -DPROGRAM=${S_PROGRAM}
      -DRESOURCES=${PROJECT_SOURCE_DIR}/resources -DLOADER=${S_LOADER}
      -DOUTFILE=${S_OUTPUT})
  if(S_WAIT_SECONDS)
    list(APPEND defines -DWAIT_SECONDS=${S_WAIT_SECONDS})
  endif()
  # -WX: a warning of makensis (an unused function, a missing file) fails the build.
  add_custom_command(OUTPUT ${S_OUTPUT}
    COMMAND ${KORVANE_MAKENSIS} -V2 -WX ${defines} ${script}
    DEPENDS ${script} ${resources} ${S_LOADER} ${S_DEPENDS}
    COMMENT "makensis: ${S_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${S_OUTPUT})
endfunction()
