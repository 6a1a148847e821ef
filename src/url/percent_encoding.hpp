#pragma once
// The percent-encode sets that URL serialization uses, and percent-decoding.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::url {

// A set of bytes, as percent-encode sets and the parser's sets of delimiters are.
class ByteSet {
  public:
    constexpr bool contains(unsigned char byte) const {
        return ((bits_[byte >> 6] >> (byte & 63)) & 1) != 0;
    }

    // This set and the given ASCII characters.
    constexpr ByteSet with(std::string_view chars) const {
        ByteSet result = *this;
        for (char c : chars) {
            const auto byte = static_cast<unsigned char>(c);
            result.bits_[byte >> 6] |= std::uint64_t{1} << (byte & 63);
        }
        return result;
    }

    // This set and the bytes first..last.
    constexpr ByteSet with_range(unsigned char first, unsigned char last) const {
        ByteSet result = *this;
        for (unsigned byte = first; byte <= last; ++byte) {
            result.bits_[byte >> 6] |= std::uint64_t{1} << (byte & 63);
        }
        return result;
    }

    static constexpr ByteSet c0_control() {
        ByteSet set;
        set.bits_[0] = 0xFFFFFFFFu;                      // 0x00..0x1F
        set.bits_[1] = std::uint64_t{1} << (0x7F - 64);  // 0x7F
        set.bits_[2] = ~std::uint64_t{0};
        set.bits_[3] = ~std::uint64_t{0};
        return set;
    }

  private:
    std::array<std::uint64_t, 4> bits_{};
};

// The percent-encode sets: bytes written as "%XX". Every one holds the C0 controls and all
// bytes above 0x7E, so text outside ASCII always ends up as escaped UTF-8.
inline constexpr ByteSet C0_CONTROL_SET = ByteSet::c0_control();
inline constexpr ByteSet FRAGMENT_SET = C0_CONTROL_SET.with(" \"<>`");
inline constexpr ByteSet QUERY_SET = C0_CONTROL_SET.with(" \"#<>");
inline constexpr ByteSet SPECIAL_QUERY_SET = QUERY_SET.with("'");
inline constexpr ByteSet PATH_SET = QUERY_SET.with("?^`{}");
inline constexpr ByteSet USERINFO_SET = PATH_SET.with("/:;=@[\\]|");
inline constexpr ByteSet COMPONENT_SET = USERINFO_SET.with("$%&+,");
inline constexpr ByteSet FORM_URLENCODED_SET = COMPONENT_SET.with("!'()~");

// Appends the bytes, each one in the set written as "%XX" (upper-case hex).
void append_percent_encoded(std::string& out, std::string_view bytes, const ByteSet& set);

// The bytes with every "%XX" (two hex digits) replaced by its byte; a "%" without two hex
// digits after it stays as it is. The result need not be UTF-8.
std::string percent_decode(std::string_view text);

}  // namespace korvane::url
