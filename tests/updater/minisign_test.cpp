// Signatures made by the real minisign tool with key pairs made for the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.hpp"
#include "support/temp_dir.hpp"
#include "support/update_release.hpp"
#include "updater/base64.hpp"
#include "updater/minisign_key.hpp"
#include "updater/minisign_signature.hpp"

namespace korvane {
namespace {

using testing::base64;
using testing::make_signing_keys;
using testing::read_text;
using testing::sign_file;
using testing::SignatureFormat;
using testing::SigningKeys;
using testing::TempDir;
using testing::write_text;

// The text with its line `index` (counted from 0) replaced; lines end with a line feed.
std::string with_line(const std::string& text, std::size_t index, const std::string& line) {
    std::vector<std::string> lines;
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = text.find('\n', begin);
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    lines.at(index) = line;
    std::string out;
    for (const std::string& each : lines) {
        out += each + "\n";
    }
    return out;
}

std::string decode(const std::string& text) {
    return decode_base64(text).value_or("");
}

std::string line(const std::string& text, std::size_t index) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i < index; ++i) {
        begin = text.find('\n', begin) + 1;
    }
    return text.substr(begin, text.find('\n', begin) - begin);
}

class Minisign : public ::testing::Test {
  protected:
    TempDir dir;
    SigningKeys keys = make_signing_keys(dir / "keys");
    MinisignPublicKey key = *parse_minisign_public_key(keys.setting());
    std::string data = "the package's bytes\n" + std::string(3000, 'x');

    std::string signature(const SigningKeys& by, std::string_view trusted_comment,
                          SignatureFormat format = SignatureFormat::prehashed) {
        write_text(dir / "data", data);
        return read_text(sign_file(by, dir / "data", trusted_comment, format));
    }
};

TEST_F(Minisign, ReadsTheKeyIdAsMinisignShowsIt) {
    const std::string file = read_text(keys.public_key);
    // "untrusted comment: minisign public key 7F755B2873A4C88E"
    constexpr std::string_view LEAD = "minisign public key ";
    const auto at = file.find(LEAD) + LEAD.size();
    EXPECT_EQ(key_id_text(key.key_id), file.substr(at, file.find('\n') - at));
}

TEST(MinisignKeyId, IsShownAsOneNumberWithoutLeadingZeros) {
    // The id's bytes are little-endian.
    const std::pair<std::array<std::uint8_t, MINISIGN_KEY_ID_BYTES>, std::string> cases[] = {
        {{0x8E, 0xC8, 0xA4, 0x73, 0x28, 0x5B, 0x75, 0x7F}, "7F755B2873A4C88E"},
        {{0x04, 0xB5, 0x8C, 0xB9, 0x66, 0x04, 0x0A, 0x0D}, "D0A0466B98CB504"},
        {{0x01, 0, 0, 0, 0, 0, 0, 0}, "1"},
        {{0, 0, 0, 0, 0, 0, 0, 0}, "0"},
    };
    for (const auto& [id, shown] : cases) {
        EXPECT_EQ(key_id_text(id), shown);
    }
}

TEST_F(Minisign, RefusesSettingsThatAreNoPublicKey) {
    const std::string file = read_text(keys.public_key);
    const std::string key_line = line(file, 1) + "\n";
    // "RW..." decodes to "Ed" (Ed25519), "RU..." to "ED", which only signatures carry.
    const std::string wrong_algorithm = with_line(file, 1, "RU" + line(file, 1).substr(2));
    const std::pair<std::string, std::string> cases[] = {
        {"", "erwartet eine Kommentarzeile und eine Schluesselzeile"},
        {"not base64", "der Wert ist kein Base64"},
        {keys.setting() + "\n", "der Wert ist kein Base64"},
        {base64(key_line), "erwartet eine Kommentarzeile und eine Schluesselzeile"},
        {base64(file + "extra line\n"), "erwartet eine Kommentarzeile und eine Schluesselzeile"},
        {base64("comment: x\n" + key_line),
         "erwartet eine Kommentarzeile und eine Schluesselzeile"},
        {base64("untrusted comment: x\nRWQ=\n"),
         "die Schluesselzeile ist kein Base64 von 42 Bytes"},
        {base64(wrong_algorithm), "unbekannter Signaturalgorithmus"},
        {base64(read_text(keys.secret_key)), "die Schluesselzeile ist kein Base64 von 42 Bytes"},
    };
    for (const auto& [setting, why] : cases) {
        const auto parsed = parse_minisign_public_key(setting);
        ASSERT_FALSE(parsed) << setting;
        EXPECT_EQ(parsed.error(), "Kein minisign-Schluessel: " + why) << setting;
    }
}

TEST_F(Minisign, AcceptsBothSignatureFormats) {
    for (const auto format : {SignatureFormat::prehashed, SignatureFormat::legacy}) {
        const std::string file = signature(keys, "timestamp:1 file:data", format);
        const auto verified = verify_minisign(data, file, key);
        ASSERT_TRUE(verified) << file;
        EXPECT_EQ(*verified, "timestamp:1 file:data");
    }
}

// A flipped byte, another key and a changed trusted comment are refused end to end in
// updater_test.cpp; these are the cases a served package does not show as plainly.
TEST_F(Minisign, RefusesWhatDoesNotHold) {
    const std::string good = signature(keys, "timestamp:1 file:data");
    const std::string legacy = signature(keys, "timestamp:1 file:data", SignatureFormat::legacy);
    std::string flipped = data;
    flipped[100] ^= 0x01;
    // The same trusted comment, but its signature binds the legacy file's data signature.
    const std::string global_of_legacy = with_line(good, 3, line(legacy, 3));
    const std::string unknown_algorithm =
        with_line(good, 1, base64("Xy" + decode(line(good, 1)).substr(2)));

    EXPECT_EQ(verify_minisign(flipped, legacy, key).error(), "Signatur passt nicht zum Paket");
    EXPECT_EQ(verify_minisign(data, global_of_legacy, key).error(),
              "Signatur des vertrauenswuerdigen Kommentars ungueltig");
    const std::pair<std::string, std::string> malformed[] = {
        {good.substr(0, good.find("trusted comment")),
         "erwartet vier Zeilen mit den beiden Kommentaren"},
        {read_text(keys.public_key), "erwartet vier Zeilen mit den beiden Kommentaren"},
        {with_line(good, 1, "RUQ="), "die Signaturzeile ist kein Base64 von 74 Bytes"},
        {with_line(good, 3, line(good, 3) + "x"),
         "die Kommentarsignatur ist kein Base64 von 64 Bytes"},
        {unknown_algorithm, "unbekannter Signaturalgorithmus"},
    };
    for (const auto& [file, why] : malformed) {
        const auto verified = verify_minisign(data, file, key);
        ASSERT_FALSE(verified) << file;
        EXPECT_EQ(verified.error(), "Keine minisign-Signatur: " + why) << file;
    }
}

}  // namespace
}  // namespace korvane
