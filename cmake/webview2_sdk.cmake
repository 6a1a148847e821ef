# The WebView2 SDK of the Windows build, from the NuGet package that scripts/setup restores
# (tools/webview2/webview2.csproj names it and its version). Nothing of it is in the checkout.
#
#   webview2_sdk              headers: WebView2.h (its interfaces and their identifiers)
#   KORVANE_WEBVIEW2_LOADER   the SDK's WebView2Loader.dll for x64, which a program loads by name
#
# KORVANE_WEBVIEW2_SDK names the package's folder; by default the one set-up restores.
file(STRINGS ${PROJECT_SOURCE_DIR}/tools/webview2/webview2.csproj webview2_line
     REGEX "Include=\"Microsoft.Web.WebView2\" Version=")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+" KORVANE_WEBVIEW2_VERSION "${webview2_line}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/tools/webview2/webview2.csproj)
if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(webview2_packages $ENV{XDG_CACHE_HOME}/korvane/nuget)
else()
  set(webview2_packages $ENV{HOME}/.cache/korvane/nuget)
endif()
# Only a folder given by hand is cached: the default follows the version of the project file.
set(KORVANE_WEBVIEW2_SDK "" CACHE PATH
    "The NuGet package Microsoft.Web.WebView2's folder (empty: the one set-up restores)")
if(KORVANE_WEBVIEW2_SDK)
  set(webview2_sdk ${KORVANE_WEBVIEW2_SDK})
else()
  set(webview2_sdk ${webview2_packages}/microsoft.web.webview2/${KORVANE_WEBVIEW2_VERSION})
endif()
set(webview2_native ${webview2_sdk}/build/native)
if(NOT EXISTS ${webview2_native}/include/WebView2.h)
  message(FATAL_ERROR "The WebView2 SDK ${KORVANE_WEBVIEW2_VERSION} is not in ${webview2_sdk}: "
          "scripts/setup restores it (NuGet package Microsoft.Web.WebView2), or set "
          "KORVANE_WEBVIEW2_SDK to the package's folder.")
endif()
set(KORVANE_WEBVIEW2_LOADER ${webview2_native}/x64/WebView2Loader.dll)

# WebView2.h includes "EventToken.h", which mingw-w64 ships in lower case (eventtoken.h): a link
# of the build under the SDK's spelling lets it be found on a case-sensitive file system. The
# headers are system headers to the build, so that their MSVC pragmas are no warnings.
# WebView2EnvironmentOptions.h is not usable here: it is built on Microsoft's WRL
# (wrl/implements.h), which mingw-w64 does not have.
set(webview2_shim ${CMAKE_BINARY_DIR}/webview2-headers)
file(MAKE_DIRECTORY ${webview2_shim})
file(CREATE_LINK ${CMAKE_FIND_ROOT_PATH}/include/eventtoken.h ${webview2_shim}/EventToken.h
     SYMBOLIC)
add_library(webview2_sdk INTERFACE IMPORTED)
target_include_directories(webview2_sdk SYSTEM INTERFACE ${webview2_native}/include
                           ${webview2_shim})
