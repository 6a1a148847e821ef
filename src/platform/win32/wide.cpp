#include "platform/wide.hpp"

#include "platform/text.hpp"

namespace korvane {

std::wstring widen(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (const char32_t code_point : utf8_code_points(text)) {
        if (code_point < 0x10000) {
            out.push_back(static_cast<wchar_t>(code_point));
        } else {
            out.push_back(static_cast<wchar_t>(0xD800 + ((code_point - 0x10000) >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::string narrow(std::wstring_view text) {
    // wchar_t is a little-endian UTF-16 code unit on Windows.
    return utf16le_lossy(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2));
}

bool is_valid_utf16(std::wstring_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace korvane
