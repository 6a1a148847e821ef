#pragma once
// Strict Base64 (RFC 4648, standard alphabet, with padding): what minisign writes.

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The decoded bytes, or nothing when the text is not exactly canonical Base64 (wrong
// characters, missing or misplaced padding, non-zero bits after the last byte, white space).
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace korvane
