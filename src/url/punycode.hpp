#pragma once
// Punycode (RFC 3492), the encoding of the part of an "xn--" label after its prefix.

#include <optional>
#include <string>
#include <string_view>

namespace korvane::url {

// The code points as Punycode (lower-case letters); nothing when the result would overflow.
std::optional<std::string> punycode_encode(std::u32string_view input);

// The code points the Punycode text stands for; nothing when it is not valid Punycode
// (a non-ASCII byte, a bad digit, an overflow, or a code point beyond U+10FFFF or a surrogate).
std::optional<std::u32string> punycode_decode(std::string_view input);

}  // namespace korvane::url
