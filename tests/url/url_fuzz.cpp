// libFuzzer target: parsing with and without a base, and form-urlencoded reading, must not
// crash or trip the sanitizers, and every URL must read back as itself: parsing its href
// gives the same href.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text.hpp"
#include "url/form_urlencoded.hpp"
#include "url/url.hpp"
#include "wpt_data.hpp"

namespace {

using korvane::url::Url;

constexpr std::string_view BASES[] = {"http://h/a/b?q#f", "file:///C:/a/b", "sc://h/a/b", "sc:/a",
                                      "mailto:x"};

[[noreturn]] void violation(std::string_view what, std::string_view href, std::string_view again) {
    std::fprintf(stderr, "%.*s\n  href:     %.*s\n  reparsed: %.*s\n",
                 static_cast<int>(what.size()), what.data(), static_cast<int>(href.size()),
                 href.data(), static_cast<int>(again.size()), again.data());
    std::abort();
}

void check(const Url& url) {
    const std::string_view href = url.href();
    if (!korvane::is_valid_utf8(href)) {
        violation("href is not UTF-8", href, "");
    }
    const auto again = korvane::url::parse(href);
    if (!again) {
        violation("href does not parse", href, again.error());
    }
    if (again->href() != href) {
        violation("href is not stable", href, again->href());
    }
    // The parts must be pieces of the href in their places.
    if (!href.starts_with(url.protocol()) || !href.ends_with(url.hash()) ||
        href.find(url.pathname()) == std::string_view::npos) {
        violation("parts do not match the href", href, url.pathname());
    }
    (void)url.origin();
}

void run(std::string_view text) {
    if (auto url = korvane::url::parse(text)) {
        check(*url);
    }
    // The first line as the base of the rest, and the text against a fixed base.
    if (const std::size_t newline = text.find('\n'); newline != std::string_view::npos) {
        if (auto base = korvane::url::parse(text.substr(0, newline))) {
            if (auto url = korvane::url::parse(text.substr(newline + 1), *base)) {
                check(*url);
            }
        }
    }
    const std::string_view base = BASES[text.size() % std::size(BASES)];
    if (auto url = korvane::url::parse(text, base)) {
        check(*url);
    }
    for (const auto& pair : korvane::url::form_urlencoded_parse(text)) {
        if (!korvane::is_valid_utf8(pair.name) || !korvane::is_valid_utf8(pair.value)) {
            violation("form pair is not UTF-8", pair.name, pair.value);
        }
    }
}

}  // namespace

// The wpt inputs are checked once before fuzzing starts.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const auto& c : korvane::url::testing::load_wpt_cases()) {
        run(c.input);
        if (c.base) {
            run(*c.base + "\n" + c.input);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    run(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
