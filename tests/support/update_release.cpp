#include "support/update_release.hpp"

#include <openssl/evp.h>

#include "platform/files.hpp"
#include "support/run_or_give_up.hpp"

namespace korvane::testing {
namespace fs = std::filesystem;

std::string base64(std::string_view bytes) {
    std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    encoded.resize(static_cast<std::size_t>(length));
    return encoded;
}

std::string SigningKeys::setting() const {
    return base64(read_file(public_key).value_or(""));
}

SigningKeys make_signing_keys(const fs::path& dir) {
    SigningKeys keys{dir / "minisign.pub", dir / "minisign.key"};
    fs::create_directories(dir);
    run_or_give_up(Command{
        .program = "minisign",
        .args = {"-G", "-W", "-f", "-p", keys.public_key.string(), "-s", keys.secret_key.string()},
    });
    return keys;
}

fs::path sign_file(const SigningKeys& keys, const fs::path& file, std::string_view trusted_comment,
                   SignatureFormat format) {
    fs::path signature = file.string() + ".minisig";
    std::vector<std::string> args{"-S",
                                  "-s",
                                  keys.secret_key.string(),
                                  "-m",
                                  file.string(),
                                  "-x",
                                  signature.string(),
                                  "-t",
                                  std::string(trusted_comment)};
    if (format == SignatureFormat::legacy) {
        args.emplace_back("-l");
    }
    run_or_give_up(Command{.program = "minisign", .args = std::move(args)});
    return signature;
}

fs::path make_package(const fs::path& folder, const std::vector<std::string>& names,
                      const fs::path& out) {
    std::vector<std::string> args{"--format=ustar", "-C", folder.string(), "-cf", out.string()};
    args.insert(args.end(), names.begin(), names.end());
    run_or_give_up(Command{.program = "tar", .args = std::move(args)});
    return out;
}

}  // namespace korvane::testing
