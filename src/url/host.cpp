#include "url/host.hpp"

#include "platform/text.hpp"
#include "url/ascii.hpp"
#include "url/idna.hpp"
#include "url/ip_address.hpp"
#include "url/percent_encoding.hpp"

namespace korvane::url {
namespace {

constexpr std::string_view FORBIDDEN_CODE_POINT = "forbidden host code point";

constexpr bool is_forbidden_host_code_point(char c) {
    switch (c) {
        case '\0':
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

constexpr bool is_forbidden_domain_code_point(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return is_forbidden_host_code_point(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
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
    for (char c : input) {
        if (is_forbidden_host_code_point(c)) {
            return fail(std::string(FORBIDDEN_CODE_POINT));
        }
    }
    append_percent_encoded(out, input, C0_CONTROL_SET);
    return input.empty() ? HostKind::empty : HostKind::opaque;
}

// Appends the host lower-cased when it is plain ASCII without escapes or "xn--" labels, the
// common case that needs no IDNA. False (and nothing appended) otherwise.
bool append_plain_ascii_domain(std::string& out, std::string_view input) {
    const std::size_t start = out.size();
    std::size_t label_start = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (static_cast<unsigned char>(c) >= 0x80 || c == '%') {
            out.resize(start);
            return false;
        }
        if (c == '.') {
            label_start = i + 1;
        } else if (i == label_start + 3 && c == '-' && input[i - 1] == '-' &&
                   ascii_lower(input[i - 2]) == 'n' && ascii_lower(input[i - 3]) == 'x') {
            out.resize(start);
            return false;
        }
        out += ascii_lower(c);
    }
    return true;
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
    if (!append_plain_ascii_domain(out, input)) {
        const std::string decoded = percent_decode(input);
        // ASCII passes through IDNA unchanged, so a forbidden ASCII character fails either way;
        // refusing it first keeps NUL away from libidn2's C strings.
        for (char c : decoded) {
            if (is_forbidden_domain_code_point(c)) {
                return fail(std::string(FORBIDDEN_CODE_POINT));
            }
        }
        const std::string text = is_valid_utf8(decoded) ? decoded : utf8_lossy(decoded);
        auto ascii = domain_to_ascii(text);
        if (!ascii) {
            return fail(std::move(ascii.error()));
        }
        out += *ascii;
    }
    const std::string_view domain = std::string_view(out).substr(start);
    for (char c : domain) {
        if (is_forbidden_domain_code_point(c)) {
            return fail(std::string(FORBIDDEN_CODE_POINT));
        }
    }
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
