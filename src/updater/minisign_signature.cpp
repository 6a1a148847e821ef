#include "updater/minisign_signature.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <string>

#include "updater/base64.hpp"
#include "updater/minisign_lines.hpp"

namespace korvane {
namespace {

constexpr std::size_t ED25519_SIGNATURE_BYTES = 64;
constexpr std::size_t SIGNATURE_LINE_BYTES = 2 + MINISIGN_KEY_ID_BYTES + ED25519_SIGNATURE_BYTES;

std::unexpected<std::string> not_a_signature(std::string_view why) {
    return fail(fmt::format("Keine minisign-Signatur: {}", why));
}

bool ed25519_verify(const MinisignPublicKey& key, std::string_view signature,
                    std::string_view message) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.public_key.data(),
                                    key.public_key.size()),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    if (!pkey || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

std::string blake2b512(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_blake2b512(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace

Result<std::string> verify_minisign(std::string_view data, std::string_view signature_file,
                                    const MinisignPublicKey& key) {
    const auto lines = minisign_lines(signature_file);
    if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED_COMMENT_PREFIX) ||
        !lines[2].starts_with(TRUSTED_COMMENT_PREFIX)) {
        return not_a_signature("erwartet vier Zeilen mit den beiden Kommentaren");
    }
    const auto signature_line = decode_base64(lines[1]);
    if (!signature_line || signature_line->size() != SIGNATURE_LINE_BYTES) {
        return not_a_signature("die Signaturzeile ist kein Base64 von 74 Bytes");
    }
    const auto global_signature = decode_base64(lines[3]);
    if (!global_signature || global_signature->size() != ED25519_SIGNATURE_BYTES) {
        return not_a_signature("die Kommentarsignatur ist kein Base64 von 64 Bytes");
    }
    const std::string_view algorithm = std::string_view(*signature_line).substr(0, 2);
    if (algorithm != "ED" && algorithm != "Ed") {
        return not_a_signature("unbekannter Signaturalgorithmus");
    }

    std::array<std::uint8_t, MINISIGN_KEY_ID_BYTES> key_id{};
    std::copy_n(signature_line->begin() + 2, MINISIGN_KEY_ID_BYTES, key_id.begin());
    if (key_id != key.key_id) {
        return fail(fmt::format("Signatur von einem anderen Schluessel ({} statt {})",
                                key_id_text(key_id), key_id_text(key.key_id)));
    }

    const std::string_view signature =
        std::string_view(*signature_line).substr(2 + MINISIGN_KEY_ID_BYTES);
    const std::string prehashed = algorithm == "ED" ? blake2b512(data) : std::string();
    if (!ed25519_verify(key, signature, algorithm == "ED" ? std::string_view(prehashed) : data)) {
        return fail("Signatur passt nicht zum Paket");
    }

    const std::string_view trusted_comment = lines[2].substr(TRUSTED_COMMENT_PREFIX.size());
    const std::string signed_comment = std::string(signature) + std::string(trusted_comment);
    if (!ed25519_verify(key, *global_signature, signed_comment)) {
        return fail("Signatur des vertrauenswuerdigen Kommentars ungueltig");
    }
    return std::string(trusted_comment);
}

}  // namespace korvane
