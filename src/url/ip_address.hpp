#pragma once
// IPv4 and IPv6 host forms: reading them as URL hosts read them, and their serialized forms.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace korvane::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// True when the host's last label (a trailing "." aside) is a number: all digits, or "0x"
// followed by hex digits. Such a host must then be a valid IPv4 address.
bool ends_in_a_number(std::string_view host);

// The dotted, hex ("0x") and octal (leading "0") forms with one to four parts, as browsers
// read them: "0x7f.1" is 127.0.0.1.
Result<std::uint32_t> parse_ipv4(std::string_view host);

// The text between "[" and "]", with "::" compression and a dotted IPv4 tail.
Result<Ipv6Address> parse_ipv6(std::string_view text);

void append_ipv4(std::string& out, std::uint32_t address);

// Lower-case hex, the first longest run of two or more zero pieces written as "::".
// No brackets.
void append_ipv6(std::string& out, const Ipv6Address& address);

}  // namespace korvane::url
