/*
 * Decodes console output of undeclared encoding, choosing UTF-16LE or UTF-8 from the bytes
 * themselves.
 */
#include "wsl/wsl_output.hpp"

#include <algorithm>

#include "platform/text.hpp"

namespace korvane {
namespace {

bool looks_like_utf16(std::string_view bytes) {
    const std::size_t units = std::min<std::size_t>(bytes.size() / 2, 8);
    for (std::size_t i = 0; i < units; ++i) {
        // In UTF-16LE an ASCII character has a zero second byte, so "O\0K\0" matches at index 1.
        if (bytes[2 * i + 1] == '\0') {
            return true;
        }
    }
    return false;
}

std::string decode_utf16(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) {
        bytes.remove_prefix(2);  // one leading U+FEFF
    }
    return utf16le_lossy(bytes);
}

}  // namespace

std::string decode_wsl_output(std::string_view bytes) {
    // Text of odd length cannot be made of two-byte units.
    if (bytes.size() < 2 || bytes.size() % 2 != 0) {
        return utf8_lossy(bytes);
    }
    if (bytes.starts_with("\xFF\xFE") || looks_like_utf16(bytes)) {
        return decode_utf16(bytes);
    }
    return utf8_lossy(bytes);
}

}  // namespace korvane
