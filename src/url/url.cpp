/*
 * Serves every part of a parsed URL as a view into one serialized string, located by stored
 * offsets. Only the path's end and the authority's end are computed, and most getters are built
 * from those two. An absent query or fragment is marked by NONE, and an absent port by an empty
 * optional.
 */
#include "url/url.hpp"

#include "url/scheme.hpp"

namespace korvane::url {
namespace {

// Gives the length of the port's text, which is not stored: 8080 gives 4, and 0 gives 1.
std::uint32_t decimal_digits(std::uint16_t value) {
    std::uint32_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace

std::uint32_t Url::path_end() const {
    if (query_start_ != NONE) {
        return query_start_;
    }
    if (fragment_start_ != NONE) {
        return fragment_start_;
    }
    return static_cast<std::uint32_t>(serialization_.size());
}

std::uint32_t Url::authority_end() const {
    return port_ ? host_end_ + 1 + decimal_digits(*port_) : host_end_;
}

std::string_view Url::username() const {
    if (host_kind_ == HostKind::none) {
        return {};
    }
    // scheme_end_ + 3 steps over ":" and "//". A URL without a host has no "//", which is why it
    // returns empty first.
    return slice(scheme_end_ + 3, username_end_);
}

std::string_view Url::password() const {
    // There is a password only when a ":" directly follows the username inside the authority. The
    // "@" at host_start_ - 1 is left out of the slice.
    if (host_kind_ == HostKind::none || username_end_ >= host_start_ ||
        serialization_[username_end_] != ':') {
        return {};
    }
    return slice(username_end_ + 1, host_start_ - 1);
}

std::string_view Url::host() const {
    return slice(host_start_, authority_end());
}

std::string_view Url::port() const {
    if (!port_) {
        return {};
    }
    return slice(host_end_ + 1, authority_end());
}

std::optional<std::uint16_t> Url::port_number() const {
    return port_;
}

std::string_view Url::search() const {
    if (query_start_ == NONE) {
        return {};
    }
    const std::uint32_t end = fragment_start_ != NONE
                                  ? fragment_start_
                                  : static_cast<std::uint32_t>(serialization_.size());
    // A lone "?" counts as no search, while query() gives "" for the same URL.
    return end - query_start_ == 1 ? std::string_view() : slice(query_start_, end);
}

std::optional<std::string_view> Url::query() const {
    if (query_start_ == NONE) {
        return std::nullopt;
    }
    const std::uint32_t end = fragment_start_ != NONE
                                  ? fragment_start_
                                  : static_cast<std::uint32_t>(serialization_.size());
    return slice(query_start_ + 1, end);
}

std::string_view Url::hash() const {
    if (fragment_start_ == NONE || fragment_start_ + 1 == serialization_.size()) {
        return {};
    }
    return std::string_view(serialization_).substr(fragment_start_);
}

std::optional<std::string_view> Url::fragment() const {
    if (fragment_start_ == NONE) {
        return std::nullopt;
    }
    return std::string_view(serialization_).substr(fragment_start_ + 1);
}

bool Url::is_special() const {
    return static_cast<SchemeType>(scheme_type_) != SchemeType::not_special;
}

std::string Url::origin() const {
    const auto type = static_cast<SchemeType>(scheme_type_);
    if (type == SchemeType::not_special && scheme() == "blob") {
        // A blob: URL has the origin of the http(s) URL it was made for.
        auto inner = parse(pathname());
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) {
            return inner->origin();
        }
        return "null";
    }
    if (type == SchemeType::not_special || type == SchemeType::file) {
        return "null";
    }
    std::string out;
    // scheme_end_ is the scheme's length, so this reserves the exact final size: scheme, "://",
    // host and port.
    out.reserve(authority_end() - host_start_ + scheme_end_ + 3);
    out += scheme();
    out += "://";
    out += host();
    return out;
}

}  // namespace korvane::url
