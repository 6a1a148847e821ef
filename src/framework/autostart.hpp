#pragma once
// Start at login: an XDG autostart entry that starts the executable without arguments.
// Pages reach it as "autostart:enable", "autostart:disable" and "autostart:is_enabled".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugin.hpp"

namespace korvane::framework {

class AutostartPlugin final : public Plugin {
  public:
    static constexpr std::string_view NAME = "autostart";

    std::string_view name() const override { return NAME; }
    Result<void> initialize(AppHandle& app, const Json& settings) override;
    bool call(AppHandle& app, std::string_view operation, const CommandCall& call,
              Responder& respond) override;

    Result<bool> is_enabled() const;
    Result<void> enable() const;
    Result<void> disable() const;

  private:
    Result<std::filesystem::path> entry_path() const;

    std::string identifier_;
    std::string name_;
    std::vector<std::uint8_t> icon_png_;
};

}  // namespace korvane::framework
