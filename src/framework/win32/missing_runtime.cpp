#include "framework/win32/missing_runtime.hpp"

#include <fmt/format.h>
#include <windows.h>

#include <thread>

#include "platform/wide.hpp"

namespace korvane::framework::win32 {

void tell_runtime_missing(const std::string& program) {
    const std::wstring text = widen(fmt::format(
        "Die Microsoft Edge WebView2 Runtime fehlt auf diesem Computer. Ohne sie kann {0} "
        "keine Fenster zeigen.\n\nDu bekommst sie kostenlos bei Microsoft:\n"
        "https://developer.microsoft.com/microsoft-edge/webview2/\n\nNach der Installation "
        "{0} bitte neu starten.",
        program));
    const std::wstring title = widen(program);
    // On a thread of its own, so that the box's modal loop does not run the program's posted
    // work inside set-up, which waits here for the answer.
    std::jthread box([&text, &title] {
        MessageBoxW(nullptr, text.c_str(), title.c_str(),
                    MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
    });
}

}  // namespace korvane::framework::win32
