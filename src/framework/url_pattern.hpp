#pragma once
// Patterns of page addresses, as the permission table and the opener's scope write them.
//
// glob_match: "*" matches any run of characters (none included); every other character
// matches itself.
//
// UrlPattern reads the URL Pattern syntax as far as this program uses it: "SCHEME://HOST/PATH"
// where HOST and PATH may hold "*" wildcards. The scheme must be equal, the host name and the
// path must match their globs, the URL must have no port other than its scheme's default, and
// user name, password, query and fragment are free. So "https://*.example.com/*" matches every
// https page of every subdomain of example.com on the default port, not example.com itself.

#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "url/url.hpp"

namespace korvane::framework {

bool glob_match(std::string_view pattern, std::string_view text);

class UrlPattern {
  public:
    static Result<UrlPattern> parse(std::string_view pattern);

    bool matches(const url::Url& url) const;
    const std::string& text() const { return text_; }

  private:
    std::string text_;
    std::string scheme_;
    std::string hostname_;
    std::string pathname_;
};

}  // namespace korvane::framework
