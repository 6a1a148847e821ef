#pragma once
// SHA-256 (FIPS 180-4) over bytes given piece by piece: OpenSSL's libcrypto on POSIX, the
// system's cryptography (CNG) on Windows.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace korvane {

class Sha256 {
  public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256();

    // False when the digest cannot be computed (the library refuses it, no memory); every
    // later call then fails too, so a failed digest never passes for that of what was given.
    bool update(std::span<const char> bytes);
    // The digest of everything given; nothing when it cannot be computed.
    std::optional<Digest> finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace korvane
