#include "url/host.hpp"

#include "platform/text.hpp"
#include "url/ascii.hpp"
#include "url/idna.hpp"
#include "url/ip_address.hpp"
#include "url/percent_encoding.hpp"

namespace korvane::url {
namespace {

constexpr std::string_view FORBIDDEN_CODE_POINT = "forbidden host code point";

constexpr ByteSet FORBIDDEN_HOST_CODE_POINTS =
    ByteSet{}.with(std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17));
constexpr ByteSet FORBIDDEN_DOMAIN_CODE_POINTS =
    FORBIDDEN_HOST_CODE_POINTS.with_range(0x00, 0x1F).with("%\x7f");

bool contains_any(std::string_view text, const ByteSet& set) {
    for (char c : text) {
        if (set.contains(static_cast<unsigned char>(c))) {
            return true;
        }
    }
    return false;
}

Result<HostKind> append_ipv6_host(std::string& out, std::string_view input) {
    if (input.size() < 2 || input.back() != ']') {
        return fail("unclosed IPv6 address");
    }
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) {
        return fail(std::move(address.error()));
    }
    out += '[';
    append_ipv6(out, *address);
    out += ']';
    return HostKind::ipv6;
}

Result<HostKind> append_opaque_host(std::string& out, std::string_view input) {
    if (contains_any(input, FORBIDDEN_HOST_CODE_POINTS)) {
        return fail(std::string(FORBIDDEN_CODE_POINT));
    }
    append_percent_encoded(out, input, C0_CONTROL_SET);
    return input.empty() ? HostKind::empty : HostKind::opaque;
}

enum class Plain { appended, not_plain, forbidden };

// Appends the host lower-cased when it is plain ASCII without escapes or "xn--" labels, the
// common case that needs no IDNA; says so when it is not, or holds a forbidden code point.
Plain append_plain_ascii_domain(std::string& out, std::string_view input) {
    std::size_t label_start = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || c == '%') {
            return Plain::not_plain;
        }
        if (FORBIDDEN_DOMAIN_CODE_POINTS.contains(byte)) {
            return Plain::forbidden;
        }
        if (c == '.') {
            label_start = i + 1;
        } else if (i == label_start + 3 && c == '-' && input[i - 1] == '-' &&
                   ascii_lower(input[i - 2]) == 'n' && ascii_lower(input[i - 3]) == 'x') {
            return Plain::not_plain;
        }
    }
    const std::size_t start = out.size();
    out.resize(start + input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        out[start + i] = ascii_lower(input[i]);
    }
    return Plain::appended;
}

// The domain through percent-decoding and IDNA.
Result<void> append_international_domain(std::string& out, std::string_view input) {
    const std::string decoded = percent_decode(input);
    // IDNA keeps ASCII but capitals, so a forbidden ASCII character fails either way; refusing
    // it first spares the mapping.
    if (contains_any(decoded, FORBIDDEN_DOMAIN_CODE_POINTS)) {
        return fail(std::string(FORBIDDEN_CODE_POINT));
    }
    auto ascii = domain_to_ascii(is_valid_utf8(decoded) ? decoded : utf8_lossy(decoded));
    if (!ascii) {
        return fail(std::move(ascii.error()));
    }
    if (contains_any(*ascii, FORBIDDEN_DOMAIN_CODE_POINTS)) {
        return fail(std::string(FORBIDDEN_CODE_POINT));
    }
    out += *ascii;
    return {};
}

}  // namespace

Result<HostKind> append_host(std::string& out, std::string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
        return append_ipv6_host(out, input);
    }
    if (!special) {
        return append_opaque_host(out, input);
    }
    const std::size_t start = out.size();
    switch (append_plain_ascii_domain(out, input)) {
        case Plain::appended:
            break;
        case Plain::forbidden:
            return fail(std::string(FORBIDDEN_CODE_POINT));
        case Plain::not_plain:
            if (auto appended = append_international_domain(out, input); !appended) {
                return fail(std::move(appended.error()));
            }
            break;
    }
    const std::string_view domain = std::string_view(out).substr(start);
    if (ends_in_a_number(domain)) {
        auto address = parse_ipv4(domain);
        if (!address) {
            return fail(std::move(address.error()));
        }
        out.resize(start);
        append_ipv4(out, *address);
        return HostKind::ipv4;
    }
    return HostKind::domain;
}

}  // namespace korvane::url
