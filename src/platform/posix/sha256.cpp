#include "platform/sha256.hpp"

#include <openssl/evp.h>

namespace korvane {

struct Sha256::State {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free};
    bool usable = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}

Sha256::~Sha256() = default;

bool Sha256::update(std::span<const char> bytes) {
    state_->usable =
        state_->usable && EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) == 1;
    return state_->usable;
}

std::optional<Sha256::Digest> Sha256::finish() {
    Digest digest{};
    unsigned int length = 0;
    if (!state_->usable || EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length) != 1 ||
        length != digest.size()) {
        state_->usable = false;
        return std::nullopt;
    }
    return digest;
}

}  // namespace korvane
