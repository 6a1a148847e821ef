/*
 * Reads IPv4 and IPv6 host text into numbers and writes those numbers back out as text. parse_ipv4
 * splits the host at dots and hands each part to parse_ipv4_number. That helper accepts decimal,
 * octal and hex and clamps large values, so the range checks can run once all parts are read.
 * ends_in_a_number uses the same helper to decide whether a host must be read as IPv4 at all.
 * parse_ipv6 walks the bracketed text once, fills an eight-piece array, records where "::" stood,
 * and then moves the pieces read after it to the end. append_ipv4 and append_ipv6 build the
 * serialized forms from those numbers.
 */
#include "url/ip_address.hpp"

#include <optional>

#include "url/ascii.hpp"

namespace korvane::url {
namespace {

// Every IPv4 failure carries this one message and every IPv6 failure the next one, so callers
// cannot tell which part failed.
constexpr std::string_view INVALID_IPV4 = "invalid IPv4 address";
constexpr std::string_view INVALID_IPV6 = "invalid IPv6 address";

// Values above this are all equally out of range; clamping keeps long digit runs from
// overflowing.
constexpr std::uint64_t TOO_BIG = std::uint64_t{1} << 40;

// One part of an IPv4 address: decimal, "0x" hex or "0" octal. Nothing when it is not a number.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
    if (part.empty()) {
        return std::nullopt;
    }
    // A leading "0x" switches to hex, and a leading "0" with more after it switches to octal. So
    // "0" alone stays decimal zero, and "010" is eight.
    unsigned radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    // A bare "0x" leaves nothing to loop over and reads as 0.
    std::uint64_t value = 0;
    for (char c : part) {
        unsigned digit = 0;
        if (radix == 16 && is_hex_digit(c)) {
            digit = static_cast<unsigned>(hex_value(c));
        } else if (c >= '0' && c < static_cast<char>('0' + (radix == 16 ? 10 : radix))) {
            digit = static_cast<unsigned>(c - '0');
        } else {
            return std::nullopt;
        }
        value = value * radix + digit;
        // Clamping after each digit keeps value * radix within 64 bits: at most 2^40 times 16,
        // plus 15.
        if (value > TOO_BIG) {
            value = TOO_BIG;
        }
    }
    return value;
}

}  // namespace

bool ends_in_a_number(std::string_view host) {
    // Only one trailing dot is dropped. "1.." leaves an empty last label and is not a number, and
    // "." alone leaves nothing.
    if (!host.empty() && host.back() == '.') {
        host.remove_suffix(1);
        if (host.empty()) {
            return false;
        }
    }
    const std::size_t dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) {
        return false;
    }
    bool all_digits = true;
    for (char c : last) {
        all_digits = all_digits && is_ascii_digit(c);
    }
    if (all_digits) {
        return true;
    }
    // "0x" with hex digits (or nothing) after it also counts; other radixes are covered above.
    return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
           parse_ipv4_number(last).has_value();
}

Result<std::uint32_t> parse_ipv4(std::string_view host) {
    // The parts are kept as 64-bit values, which parse_ipv4_number has already clamped, so the
    // range checks come after every part is read.
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    if (!host.empty() && host.back() == '.') {
        host.remove_suffix(1);  // one trailing dot is allowed
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        const std::string_view part = host.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // A fifth part fails before it is parsed.
        if (count == 4) {
            return fail(std::string(INVALID_IPV4));
        }
        // An empty part fails here, as in "1..2" or an empty host.
        const auto number = parse_ipv4_number(part);
        if (!number) {
            return fail(std::string(INVALID_IPV4));
        }
        numbers[count++] = *number;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    // Every part except the last must fit in one byte.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) {
            return fail(std::string(INVALID_IPV4));
        }
    }
    const std::uint64_t last = numbers[count - 1];
    // The last part fills whatever bytes the others leave. With one part it may be up to 2^32-1,
    // with two up to 2^24-1, and with four up to 255.
    if (last >= (std::uint64_t{1} << (8 * (5 - count)))) {
        return fail(std::string(INVALID_IPV4));
    }
    std::uint64_t address = last;
    // Worked: "0x7f.1" gives the numbers 127 and 1. Since 1 is below 2^24, 127 shifted left by 24
    // is added to it, giving 0x7F000001, which append_ipv4 writes as 127.0.0.1.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return static_cast<std::uint32_t>(address);
}

Result<Ipv6Address> parse_ipv6(std::string_view text) {
    // address starts all zero, so the pieces that "::" stands for never need writing.
    Ipv6Address address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    // at() returns '\0' past the end, so look-ahead needs no separate bounds test.
    const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    const auto more = [&] { return p < text.size(); };

    // A leading ":" must be "::". Moving to piece 1 and setting compress there leaves piece 0 as
    // the zero that "::" stands for.
    if (at(p) == ':') {
        if (at(p + 1) != ':') {
            return fail(std::string(INVALID_IPV6));
        }
        p += 2;
        compress = ++piece;
    }
    while (more()) {
        if (piece == 8) {
            return fail(std::string(INVALID_IPV6));
        }
        // This is reached only at the start of a piece, right after a ":" that ended the previous
        // piece, so this second ":" forms "::". Bumping piece reserves at least one zero piece,
        // and compress marks where the pieces read after it begin.
        if (at(p) == ':') {
            if (compress) {
                return fail(std::string(INVALID_IPV6));
            }
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // At most four hex digits are read. A fifth is then neither ":" nor the end, and it fails
        // below.
        while (length < 4 && more() && is_hex_digit(at(p))) {
            value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.' && more()) {
            // The last 32 bits written as a dotted IPv4 address.
            if (length == 0 || piece > 6) {
                return fail(std::string(INVALID_IPV6));
            }
            p -= length;
            int numbers_seen = 0;
            while (more()) {
                if (numbers_seen > 0) {
                    if (at(p) != '.' || numbers_seen >= 4) {
                        return fail(std::string(INVALID_IPV6));
                    }
                    ++p;
                }
                if (!more() || !is_ascii_digit(at(p))) {
                    return fail(std::string(INVALID_IPV6));
                }
                std::optional<unsigned> part;
                while (more() && is_ascii_digit(at(p))) {
                    const auto digit = static_cast<unsigned>(at(p) - '0');
                    if (!part) {
                        part = digit;
                    } else if (*part == 0) {
                        return fail(std::string(INVALID_IPV6));  // no leading zeros
                    } else {
                        part = *part * 10 + digit;
                    }
                    if (*part > 255) {
                        return fail(std::string(INVALID_IPV6));
                    }
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece;
                }
            }
            // Fewer than four numbers fail here; a fifth number already failed at the dot check
            // above.
            if (numbers_seen != 4) {
                return fail(std::string(INVALID_IPV6));
            }
            break;
        }
        // A ":" after a piece must be followed by more text, so a trailing single ":" fails. A
        // "::" at the end has its second ":" read by the colon branch on the next pass.
        if (more() && at(p) == ':') {
            ++p;
            if (!more()) {
                return fail(std::string(INVALID_IPV6));
            }
        } else if (more()) {
            return fail(std::string(INVALID_IPV6));
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    // The pieces written after "::", from compress up to piece, move to the end of the array, last
    // one first, by swapping with the zeros there. Worked: "1::2" leaves 1,0,2 with compress 2 and
    // piece 3, and one swap moves the 2 from index 2 to index 7.
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return fail(std::string(INVALID_IPV6));
    }
    return address;
}

void append_ipv4(std::string& out, std::uint32_t address) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift > 0) {
            out += '.';
        }
    }
}

void append_ipv6(std::string& out, const Ipv6Address& address) {
    // The first longest run of at least two zero pieces is written as "::".
    std::size_t best_start = 8;
    // best_length starts at 1, so a run needs at least two zero pieces. The strict comparison
    // keeps the first of several equally long runs.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < 8 && address[end] == 0) {
            ++end;
        }
        if (end - i > best_length) {
            best_start = i;
            best_length = end - i;
        }
        i = end;
    }
    static constexpr char HEX[] = "0123456789abcdef";
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        // Once "::" has been written, the zeros of its run are skipped. Because the run is
        // maximal, the first nonzero piece ends the skipping.
        if (ignore0 && address[i] == 0) {
            continue;
        }
        ignore0 = false;
        if (i == best_start) {
            // The piece before the run has already written its ":", so a run inside the address
            // adds one ":" and a run at the start writes both. A run that reaches the end leaves
            // the output ending in "::", as in "1::".
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        const unsigned piece = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (piece >> shift) & 15;
            // Leading zero digits are dropped, but shift 0 always writes a digit, so a zero piece
            // outside the run prints as "0".
            if (digit != 0 || started || shift == 0) {
                out += HEX[digit];
                started = true;
            }
        }
        if (i != 7) {
            out += ':';
        }
    }
}

}  // namespace korvane::url
