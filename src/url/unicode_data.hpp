#pragma once
// The Unicode properties IDNA needs, from tables generated at build time
// (tools/make-idna-tables.mjs): a code point's IDNA status and mapping, its canonical
// decomposition and composition, combining class, bidi class, joining type and whether it is a
// mark.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane::url::unicode {

// The IDNA status under non-transitional processing without the STD3 rules.
enum class IdnaStatus : std::uint8_t { valid, mapped, ignored, disallowed };

// In the generator's order.
enum class BidiClass : std::uint8_t {
    L,
    R,
    AL,
    EN,
    ES,
    ET,
    AN,
    CS,
    NSM,
    BN,
    B,
    S,
    WS,
    ON,
    LRE,
    LRO,
    RLE,
    RLO,
    PDF,
    LRI,
    RLI,
    FSI,
    PDI
};

enum class JoiningType : std::uint8_t { U, C, D, L, R, T };

enum class NfcQuickCheck : std::uint8_t { yes, no, maybe };

// The tables, defined by the generated source.
constexpr char32_t CODE_POINT_COUNT = 0x110000;
constexpr unsigned BLOCK_SHIFT = 7;
extern const std::uint16_t BLOCK_INDEX[CODE_POINT_COUNT >> BLOCK_SHIFT];
extern const std::uint32_t BLOCKS[];
extern const char32_t POOL[];

// The text a range of code points stands for (an IDNA mapping, a canonical decomposition).
struct TextRange {
    char32_t first;
    char32_t last;
    std::uint32_t offset;  // into POOL
    std::uint8_t length;
};
extern const TextRange MAPPINGS[];
extern const std::size_t MAPPING_COUNT;
extern const TextRange DECOMPOSITIONS[];
extern const std::size_t DECOMPOSITION_COUNT;

struct Composition {
    char32_t first;
    char32_t second;
    char32_t composite;
};
extern const Composition COMPOSITIONS[];
extern const std::size_t COMPOSITION_COUNT;

// A code point's packed properties (the generator's bit layout).
class Properties {
  public:
    explicit constexpr Properties(std::uint32_t bits) : bits_(bits) {}

    IdnaStatus status() const { return static_cast<IdnaStatus>(bits_ & 0x3); }
    std::uint8_t combining_class() const { return static_cast<std::uint8_t>(bits_ >> 2); }
    BidiClass bidi_class() const { return static_cast<BidiClass>((bits_ >> 10) & 0x1F); }
    JoiningType joining_type() const { return static_cast<JoiningType>((bits_ >> 15) & 0x7); }
    bool is_mark() const { return ((bits_ >> 18) & 1) != 0; }
    // A canonical decomposition other than Hangul's.
    bool decomposes() const { return ((bits_ >> 19) & 1) != 0; }
    NfcQuickCheck nfc_quick_check() const { return static_cast<NfcQuickCheck>(bits_ >> 20); }

  private:
    std::uint32_t bits_;
};

// Beyond U+10FFFF: disallowed, with no other property.
inline Properties properties(char32_t c) {
    if (c >= CODE_POINT_COUNT) {
        return Properties(static_cast<std::uint32_t>(IdnaStatus::disallowed));
    }
    const std::uint32_t block = BLOCK_INDEX[c >> BLOCK_SHIFT];
    return Properties(BLOCKS[(block << BLOCK_SHIFT) | (c & ((1u << BLOCK_SHIFT) - 1))]);
}

// What a code point of status mapped maps to.
std::u32string_view idna_mapping(char32_t c);

// The full canonical decomposition of a code point that decomposes (not Hangul).
std::u32string_view canonical_decomposition(char32_t c);

// The primary composite of two code points, if there is one (not Hangul).
std::optional<char32_t> canonical_composition(char32_t first, char32_t second);

}  // namespace korvane::url::unicode
