#pragma once
// Domain to ASCII: UTS #46 processing as URL host parsing asks for it (non-transitional,
// CheckHyphens off, CheckBidi and CheckJoiners on, UseSTD3ASCIIRules off, no DNS length
// limits), from the Unicode IDNA mapping table and character database (unicode_data.hpp).

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace korvane::url {

// The domain (UTF-8) in its ASCII form: mapped, normalized, checked, each non-ASCII label
// as "xn--" Punycode. Fails for code points UTS #46 disallows, invalid "xn--" labels and an
// empty result. Does not check for forbidden host code points.
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace korvane::url
