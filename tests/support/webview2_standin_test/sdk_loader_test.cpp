// The SDK's WebView2Loader.dll that the build takes from the restored package: a program loads
// it by name and finds the entry the stand-in also exports; under Wine it finds no runtime.

#include <WebView2.h>
#include <gtest/gtest.h>
#include <windows.h>

namespace korvane::testing {
namespace {

TEST(WebView2SdkLoader, LoadsWithTheEntryOfTheStandInAndFindsNoRuntimeHere) {
    HMODULE loader = LoadLibraryW(L"WebView2Loader.dll");
    ASSERT_NE(loader, nullptr) << GetLastError();
    EXPECT_NE(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions"), nullptr);
    // Through void*: FARPROC names no signature, and casting it to one straight warns.
    const auto version =
        reinterpret_cast<HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*)>(reinterpret_cast<void*>(
            GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
    ASSERT_NE(version, nullptr);
    LPWSTR found = nullptr;
    EXPECT_EQ(version(nullptr, &found), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(found, nullptr);
    FreeLibrary(loader);
}

}  // namespace
}  // namespace korvane::testing
