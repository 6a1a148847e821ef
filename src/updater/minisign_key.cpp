#include "updater/minisign_key.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "updater/base64.hpp"
#include "updater/minisign_lines.hpp"

namespace korvane {
namespace {

// "Ed" (the Ed25519 marker), the key id, the public key.
constexpr std::size_t KEY_LINE_BYTES = 2 + MINISIGN_KEY_ID_BYTES + ED25519_PUBLIC_KEY_BYTES;

std::unexpected<std::string> not_a_key(std::string_view why) {
    return fail(fmt::format("Kein minisign-Schluessel: {}", why));
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view setting) {
    const auto file = decode_base64(setting);
    if (!file) {
        return not_a_key("der Wert ist kein Base64");
    }
    const auto lines = minisign_lines(*file);
    if (lines.size() != 2 || !lines[0].starts_with(UNTRUSTED_COMMENT_PREFIX)) {
        return not_a_key("erwartet eine Kommentarzeile und eine Schluesselzeile");
    }
    const auto key_line = decode_base64(lines[1]);
    if (!key_line || key_line->size() != KEY_LINE_BYTES) {
        return not_a_key("die Schluesselzeile ist kein Base64 von 42 Bytes");
    }
    if (!key_line->starts_with("Ed")) {
        return not_a_key("unbekannter Signaturalgorithmus");
    }
    MinisignPublicKey key;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(key_line->data()) + 2;
    std::copy_n(bytes, MINISIGN_KEY_ID_BYTES, key.key_id.begin());
    std::copy_n(bytes + MINISIGN_KEY_ID_BYTES, ED25519_PUBLIC_KEY_BYTES, key.public_key.begin());
    return key;
}

std::string key_id_text(const std::array<std::uint8_t, MINISIGN_KEY_ID_BYTES>& key_id) {
    // minisign shows the id as one little-endian number in hexadecimal, without leading zeros.
    std::uint64_t number = 0;
    for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte) {
        number = (number << 8U) | *byte;
    }
    return fmt::format("{:X}", number);
}

}  // namespace korvane
