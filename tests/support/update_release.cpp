#include "support/update_release.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/files.hpp"
#include "support/run_or_give_up.hpp"

namespace korvane::testing {
namespace fs = std::filesystem;

std::string base64(std::string_view bytes) {
    constexpr std::string_view ALPHABET =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            const auto byte = i < count ? static_cast<unsigned char>(bytes[at + i]) : 0U;
            group = (group << 8) | byte;
        }
        for (std::size_t i = 0; i < 4; ++i) {
            encoded += i <= count ? ALPHABET[(group >> (18 - 6 * i)) & 0x3F] : '=';
        }
    }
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
