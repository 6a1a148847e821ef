#include "updater/minisign_signature.hpp"

#include <fmt/format.h>
#include <gcrypt.h>

#include <algorithm>
#include <memory>
#include <mutex>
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

// libgcrypt wants its version check before any other call, once per process.
void gcrypt_ready() {
    static std::once_flag ready;
    std::call_once(ready, [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

struct ReleaseSexp {
    void operator()(gcry_sexp_t sexp) const { gcry_sexp_release(sexp); }
};
using Sexp = std::unique_ptr<gcry_sexp, ReleaseSexp>;

Sexp build_sexp(const char* format, auto... args) {
    gcry_sexp_t sexp = nullptr;
    if (gcry_sexp_build(&sexp, nullptr, format, args...) != 0) {
        return nullptr;
    }
    return Sexp(sexp);
}

// Ed25519 (RFC 8032, pure: the message itself, not its hash, as minisign signs it).
bool ed25519_verify(const MinisignPublicKey& key, std::string_view signature,
                    std::string_view message) {
    gcrypt_ready();
    const auto half = static_cast<int>(ED25519_SIGNATURE_BYTES / 2);
    const Sexp public_key =
        build_sexp("(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                   static_cast<int>(key.public_key.size()), key.public_key.data());
    const Sexp signed_value = build_sexp("(sig-val (eddsa (r %b) (s %b)))", half, signature.data(),
                                         half, signature.data() + half);
    const Sexp data = build_sexp("(data (flags eddsa) (hash-algo sha512) (value %b))",
                                 static_cast<int>(message.size()), message.data());
    return public_key && signed_value && data &&
           gcry_pk_verify(signed_value.get(), data.get(), public_key.get()) == 0;
}

std::string blake2b512(std::string_view data) {
    gcrypt_ready();
    std::string digest(gcry_md_get_algo_dlen(GCRY_MD_BLAKE2B_512), '\0');
    gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, digest.data(), data.data(), data.size());
    return digest;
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
