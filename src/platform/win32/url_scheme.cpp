#include "platform/url_scheme.hpp"

#include <string>

#include "platform/executable.hpp"
#include "platform/wide.hpp"
#include "platform/win32/registry.hpp"

namespace korvane {

// Software\Classes\SCHEME with the value "URL Protocol" makes SCHEME a URL scheme; Windows
// opens its links with the command of shell\open\command, the link in place of %1, and shows
// them with the icon of DefaultIcon: the executable's first icon (index 0), its own.
Result<void> register_url_scheme(const DesktopApp& app, std::string_view scheme) {
    auto executable = current_executable();
    if (!executable) {
        return std::unexpected(executable.error());
    }
    const std::wstring key = L"Software\\Classes\\" + widen(scheme);
    const std::wstring program = L"\"" + executable->native() + L"\"";
    struct Value {
        std::wstring key;
        std::wstring name;  // empty: the key's default value
        std::wstring text;
    };
    const Value values[] = {
        {key, L"", L"URL:" + widen(app.name)},
        {key, L"URL Protocol", L""},
        {key + L"\\DefaultIcon", L"", program + L",0"},
        {key + L"\\shell\\open\\command", L"", program + L" \"%1\""},
    };
    for (const Value& value : values) {
        if (auto set = set_user_registry_text(value.key, value.name, value.text); !set) {
            return set;
        }
    }
    return {};
}

}  // namespace korvane
