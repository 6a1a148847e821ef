#pragma once
// Checking a minisign signature file (the `.minisig` that `minisign -S` writes) against a
// public key:
//
//   untrusted comment: <anything>
//   Base64 of: "ED" (signature over the BLAKE2b-512 hash of the data) or "Ed" (over the data
//              itself), the 8-byte key id, the 64-byte Ed25519 signature
//   trusted comment: <text>
//   Base64 of: the 64-byte Ed25519 signature over the data signature followed by <text>
//
// Both signatures must hold: the second one binds the trusted comment, so a changed comment
// fails as surely as changed data.

#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "updater/minisign_key.hpp"

namespace korvane {

// Gives the trusted comment once both signatures hold: what the signer said of the data.
Result<std::string> verify_minisign(std::string_view data, std::string_view signature_file,
                                    const MinisignPublicKey& key);

}  // namespace korvane
