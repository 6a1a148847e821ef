#pragma once
// The updater's place among the plugins: its settings ("updater": {"endpoints": [URL],
// "pubkey": KEY}) as the configuration gives them.

#include <string>
#include <string_view>

#include "framework/plugin.hpp"

namespace korvane::framework {

class UpdaterPlugin final : public Plugin {
  public:
    static constexpr std::string_view NAME = "updater";

    std::string_view name() const override { return NAME; }
    Result<void> initialize(AppHandle& app, const Json& settings) override;

    // With its placeholders unreplaced.
    const std::string& endpoint() const { return endpoint_; }
    const std::string& public_key() const { return public_key_; }

  private:
    std::string endpoint_;
    std::string public_key_;
};

}  // namespace korvane::framework
