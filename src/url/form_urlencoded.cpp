#include "url/form_urlencoded.hpp"

#include <algorithm>

#include "platform/text.hpp"
#include "url/percent_encoding.hpp"

namespace korvane::url {
std::vector<FormPair> form_urlencoded_parse(std::string_view text) {
    std::vector<FormPair> pairs;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) {
            continue;
        }
        const std::size_t equals = piece.find('=');
        std::string name(piece.substr(0, equals));
        std::string value(equals == std::string_view::npos ? std::string_view()
                                                           : piece.substr(equals + 1));
        // "+" becomes a space before the escapes are decoded, so "%2B" stays a plus sign.
        std::replace(name.begin(), name.end(), '+', ' ');
        std::replace(value.begin(), value.end(), '+', ' ');
        pairs.push_back({utf8_lossy(percent_decode(name)), utf8_lossy(percent_decode(value))});
    }
    return pairs;
}

}  // namespace korvane::url
