#pragma once
// The contexts in which IDNA allows the zero-width joiners (RFC 5892 appendix A.1 and A.2):
// they change how a script renders only there, and anywhere else they would hide a difference
// between two names.

#include <string_view>

namespace korvane::url {

// True when every U+200C ZERO WIDTH NON-JOINER and U+200D ZERO WIDTH JOINER of the label
// follows a virama, or, for the non-joiner, stands between a character that joins to the right
// and one that joins to the left (with transparent characters between).
bool keeps_joiner_rules(std::u32string_view label);

}  // namespace korvane::url
