/*
 * Percent-encodes bytes against a ByteSet and percent-decodes text back to raw bytes; the two
 * functions share no state.
 */
#include "url/percent_encoding.hpp"

#include "url/ascii.hpp"

namespace korvane::url {

void append_percent_encoded(std::string& out, std::string_view bytes, const ByteSet& set) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::size_t run = 0;  // start of the bytes not yet appended that need no escape
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (!set.contains(byte)) {
            continue;
        }
        // Copies the pending run of unescaped bytes in one append before writing the escape.
        out.append(bytes.substr(run, i - run));
        // High nibble then low nibble, so byte 0xE9 becomes "%E9".
        const char escaped[3] = {'%', HEX[byte >> 4], HEX[byte & 15]};
        out.append(escaped, 3);
        run = i + 1;
    }
    // Flushes the trailing run; if no byte is in the set, this appends the whole input.
    out.append(bytes.substr(run));
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the '%', so for "%4" the check fails and both characters are
        // copied unchanged.
        if (text[i] == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) &&
            is_hex_digit(text[i + 2])) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace korvane::url
