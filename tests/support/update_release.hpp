#pragma once
// A release of the program as the update tests publish it: a signing key pair made for the test
// by the real minisign tool (no key lives in the repository), packages made by the real tar,
// and their signatures by minisign.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::testing {

struct SigningKeys {
    std::filesystem::path public_key;  // minisign's public-key file
    std::filesystem::path secret_key;  // without a password
    // The updater's "pubkey" setting: the public-key file, Base64-encoded into one line.
    std::string setting() const;
};

// The bytes in standard Base64 with padding, as the updater's settings and manifests carry them.
std::string base64(std::string_view bytes);

// A new key pair in DIR (DIR/minisign.pub, DIR/minisign.key).
SigningKeys make_signing_keys(const std::filesystem::path& dir);

enum class SignatureFormat { prehashed, legacy };

// Signs FILE into FILE.minisig with the trusted comment; gives the signature's path.
std::filesystem::path sign_file(const SigningKeys& keys, const std::filesystem::path& file,
                                std::string_view trusted_comment,
                                SignatureFormat format = SignatureFormat::prehashed);

// An update package (ustar tar) at OUT holding the named files of FOLDER, paths relative to it.
std::filesystem::path make_package(const std::filesystem::path& folder,
                                   const std::vector<std::string>& names,
                                   const std::filesystem::path& out);

}  // namespace korvane::testing
