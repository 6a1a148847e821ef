#pragma once
// Reading application/x-www-form-urlencoded text, the form of URL queries ("a=1&b=two+words").

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::url {

struct FormPair {
    std::string name;
    std::string value;

    bool operator==(const FormPair&) const = default;
};

// The name/value pairs in order. "&" separates them and empty pieces are skipped; the first
// "=" splits name from value (a piece without one has an empty value); "+" is a space and
// "%XX" escapes are decoded; byte sequences that are not UTF-8 become U+FFFD.
std::vector<FormPair> form_urlencoded_parse(std::string_view text);

}  // namespace korvane::url
