#pragma once
// The bidi rule of IDNA (RFC 5893): what keeps a label of a right-to-left domain from being
// displayed in an order that reads as another domain.

#include <string_view>

namespace korvane::url {

// True for a label with a character of bidi class R, AL or AN; a domain with such a label is
// a bidi domain name, each of whose labels must keep the rule.
bool has_right_to_left(std::u32string_view label);

// The six conditions of RFC 5893 section 2 over one label; an empty label keeps them.
bool keeps_bidi_rule(std::u32string_view label);

}  // namespace korvane::url
