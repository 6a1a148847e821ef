#pragma once
// Where a page's call comes from, decided from the address the web view reports for the page,
// never from anything the page sends.

#include <optional>
#include <string_view>

#include "url/url.hpp"

namespace korvane::framework {

// Local content is served by the framework itself on this scheme and host, which no network
// answers: "app://localhost/index.html".
inline constexpr std::string_view LOCAL_SCHEME = "app";
inline constexpr std::string_view LOCAL_HOST = "localhost";
inline constexpr std::string_view LOCAL_ORIGIN = "app://localhost";

struct PageOrigin {
    bool local = false;
    std::optional<url::Url> url;  // the page's address; none when it does not parse

    // Local content exactly when the address is on the local scheme and host.
    static PageOrigin of(std::string_view page_address);
};

}  // namespace korvane::framework
