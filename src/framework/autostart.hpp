#pragma once
// Start at login: the system's entry that starts the executable without arguments when the
// user logs in (platform/autostart.hpp). Pages reach it as "autostart:enable",
// "autostart:disable" and "autostart:is_enabled".

#include <string_view>

#include "framework/plugin.hpp"
#include "platform/desktop_app.hpp"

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
    DesktopApp desktop_;
};

}  // namespace korvane::framework
