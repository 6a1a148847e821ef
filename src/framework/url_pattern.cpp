#include "framework/url_pattern.hpp"

#include <fmt/format.h>

namespace korvane::framework {

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative match with one back-tracking point per "*": linear in practice, no recursion.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

Result<UrlPattern> UrlPattern::parse(std::string_view pattern) {
    const auto bad = [&](std::string_view why) {
        return fail(fmt::format("URL-Muster {}: {}", pattern, why));
    };
    const std::size_t colon = pattern.find("://");
    if (colon == std::string_view::npos || colon == 0) {
        return bad("erwartet SCHEMA://HOST/PFAD");
    }
    UrlPattern out;
    out.text_ = std::string(pattern);
    out.scheme_ = std::string(pattern.substr(0, colon));
    const std::string_view rest = pattern.substr(colon + 3);
    const std::size_t slash = rest.find('/');
    out.hostname_ = std::string(rest.substr(0, slash));
    out.pathname_ = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (out.hostname_.empty() || out.hostname_.find_first_of(":@?#") != std::string::npos ||
        out.pathname_.find_first_of("?#") != std::string::npos) {
        return bad("nur Host und Pfad, ohne Port, Anmeldung, Query oder Fragment");
    }
    return out;
}

bool UrlPattern::matches(const url::Url& url) const {
    return url.scheme() == scheme_ && url.port().empty() && url.has_host() &&
           glob_match(hostname_, url.hostname()) && glob_match(pathname_, url.pathname());
}

}  // namespace korvane::framework
