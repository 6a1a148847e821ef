#pragma once
// Text helpers: UTF-8 validation and repair, UTF-16 little-endian decoding, Unicode white space
// and control characters.

#include <string>
#include <string_view>

namespace korvane {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, every invalid sequence (each maximal ill-formed subpart) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Little-endian UTF-16 code units to UTF-8. An unpaired surrogate, and a lone trailing byte,
// become U+FFFD.
std::string utf16le_lossy(std::string_view bytes);

// The scalar values of the bytes read as UTF-8, every invalid sequence becoming U+FFFD.
std::u32string utf8_code_points(std::string_view bytes);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

// True for the characters with the Unicode property White_Space.
bool is_unicode_white_space(char32_t code_point);

// True for the control characters (general category Cc): U+0000 to U+001F, U+007F to U+009F.
constexpr bool is_control_character(char32_t code_point) {
    return code_point <= 0x1F || (code_point >= 0x7F && code_point <= 0x9F);
}

// The text without Unicode white space at either end. The text must be valid UTF-8.
std::string_view trim(std::string_view text);

std::string to_lower_ascii(std::string_view text);

}  // namespace korvane
