#pragma once
// A minisign public key, as the updater's configuration carries it: the whole public-key file
// that `minisign -G` writes ("untrusted comment: ..." line, then the key line), Base64-encoded
// into one line.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace korvane {

inline constexpr std::size_t MINISIGN_KEY_ID_BYTES = 8;
inline constexpr std::size_t ED25519_PUBLIC_KEY_BYTES = 32;

struct MinisignPublicKey {
    std::array<std::uint8_t, MINISIGN_KEY_ID_BYTES> key_id{};
    std::array<std::uint8_t, ED25519_PUBLIC_KEY_BYTES> public_key{};
};

// The key, or a text saying why the setting is not a minisign public key.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view setting);

// The key id as minisign shows it: the id's bytes read as a little-endian number, in
// upper-case hexadecimal without leading zeros.
std::string key_id_text(const std::array<std::uint8_t, MINISIGN_KEY_ID_BYTES>& key_id);

}  // namespace korvane
