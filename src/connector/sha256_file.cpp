#include "connector/sha256_file.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <vector>

#include "platform/paths.hpp"
#include "platform/sys_error.hpp"

namespace korvane {

Result<std::string> sha256_file(const std::filesystem::path& path) {
    const auto error = [&](int code) {
        return fail(fmt::format("{}: {}", display_path(path), SysError{code}.text()));
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return error(errno);
    }
    // Every digest call can fail (no provider offers SHA-256, no memory); a failed one must
    // never pass for the digest of what was read.
    const auto digest_failed = [&] {
        return fail(fmt::format("{}: SHA-256 nicht berechenbar", display_path(path)));
    };
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return digest_failed();
    }
    std::vector<char> buffer(SHA256_CHUNK_BYTES);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.bad()) {
            return error(errno);
        }
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount())) !=
            1) {
            return digest_failed();
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != 32) {
        return digest_failed();
    }
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += fmt::format("{:02x}", digest[i]);
    }
    return hex;
}

}  // namespace korvane
