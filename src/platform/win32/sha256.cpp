#include "platform/sha256.hpp"

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

namespace korvane {

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Declared after the handles, so that they are set to null before it opens them.
    bool usable;

    State()
        : usable(BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM,
                                                            nullptr, 0)) &&
                 BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (hash != nullptr) {
            BCryptDestroyHash(hash);
        }
        if (algorithm != nullptr) {
            BCryptCloseAlgorithmProvider(algorithm, 0);
        }
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}

Sha256::~Sha256() = default;

bool Sha256::update(std::span<const char> bytes) {
    // One call takes at most a ULONG of bytes.
    while (state_->usable && !bytes.empty()) {
        const auto piece = bytes.first(std::min<std::size_t>(bytes.size(), 1u << 30));
        state_->usable = BCRYPT_SUCCESS(
            BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(piece.data())),
                           static_cast<ULONG>(piece.size()), 0));
        bytes = bytes.subspan(piece.size());
    }
    return state_->usable;
}

std::optional<Sha256::Digest> Sha256::finish() {
    Digest digest{};
    if (!state_->usable ||
        !BCRYPT_SUCCESS(BCryptFinishHash(state_->hash, digest.data(), digest.size(), 0))) {
        state_->usable = false;
        return std::nullopt;
    }
    state_->usable = false;  // a finished hash takes no more data
    return digest;
}

}  // namespace korvane
