// NFC against the normalization test data of the Unicode character database that the IDNA
// tables come from (NormalizationTest.txt of the same version).

#include "url/nfc.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace korvane::url {
namespace {

std::u32string nfc(std::u32string text) {
    to_nfc(text);
    return text;
}

// "0044 0307" as code points.
std::u32string code_points(std::string_view hex) {
    std::u32string out;
    std::size_t start = 0;
    while (start < hex.size()) {
        const std::size_t end = std::min(hex.find(' ', start), hex.size());
        out += static_cast<char32_t>(
            std::stoul(std::string(hex.substr(start, end - start)), nullptr, 16));
        start = end + 1;
    }
    return out;
}

std::string show(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        out += (out.empty() ? "" : " ") + std::to_string(static_cast<unsigned long>(c));
    }
    return out;
}

struct NormalizationLine {
    std::u32string source, nfc, nfd, nfkc, nfkd;
};

// The test lines; the single code points of part 1 go into `listed`.
std::vector<NormalizationLine> read_normalization_test(std::set<char32_t>& listed) {
    std::ifstream in(KORVANE_NORMALIZATION_TEST);
    std::vector<NormalizationLine> lines;
    std::string line;
    bool part1 = false;
    while (std::getline(in, line)) {
        if (line.starts_with("@Part")) {
            part1 = line.starts_with("@Part1");
            continue;
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::u32string> columns;
        std::size_t start = 0;
        for (int i = 0; i < 5; ++i) {
            const std::size_t end = line.find(';', start);
            columns.push_back(code_points(std::string_view(line).substr(start, end - start)));
            start = end + 1;
        }
        if (part1) {
            listed.insert(columns[0].front());
        }
        lines.push_back({columns[0], columns[1], columns[2], columns[3], columns[4]});
    }
    return lines;
}

// The conformance rules of NormalizationTest.txt for NFC: c2 == NFC(c1) == NFC(c2) == NFC(c3)
// and c4 == NFC(c4) == NFC(c5); every code point part 1 does not list is its own NFC.
TEST(urlNfc, PassesTheUnicodeNormalizationTest) {
    std::set<char32_t> listed;
    const std::vector<NormalizationLine> lines = read_normalization_test(listed);
    ASSERT_GT(lines.size(), 19000u) << "missing or short: " << KORVANE_NORMALIZATION_TEST;
    int failures = 0;
    for (const NormalizationLine& l : lines) {
        const bool right = nfc(l.source) == l.nfc && nfc(l.nfc) == l.nfc && nfc(l.nfd) == l.nfc &&
                           nfc(l.nfkc) == l.nfkc && nfc(l.nfkd) == l.nfkc && is_nfc(l.nfc) &&
                           is_nfc(l.nfkc) && is_nfc(l.source) == (l.source == l.nfc) &&
                           is_nfc(l.nfd) == (l.nfd == l.nfc);
        if (!right && ++failures <= 20) {
            ADD_FAILURE() << "source " << show(l.source) << ": NFC " << show(nfc(l.source))
                          << ", expected " << show(l.nfc);
        }
    }
    for (char32_t c = 0; c < 0x110000; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || listed.contains(c)) {
            continue;
        }
        const std::u32string alone(1, c);
        if ((nfc(alone) != alone || !is_nfc(alone)) && ++failures <= 20) {
            ADD_FAILURE() << "code point " << static_cast<unsigned long>(c)
                          << " is not its own NFC";
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace korvane::url
