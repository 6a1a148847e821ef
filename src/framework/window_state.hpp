#pragma once
// Window state: the size and position of every window whose label is not denied, restored
// when such a window is created and saved when the event loop ends, in
// IDENTIFIER/.window-state.json of the user's configuration folder (user_config_dir) as
// {"LABEL": {"x", "y", "width", "height"}}.
// Nothing else of a window (maximized, visible, ...) is kept.

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "framework/plugin.hpp"

namespace korvane::framework {

class WindowStatePlugin final : public Plugin {
  public:
    static constexpr std::string_view NAME = "window-state";

    explicit WindowStatePlugin(std::set<std::string, std::less<>> denied)
        : denied_(std::move(denied)) {}

    std::string_view name() const override { return NAME; }
    Result<void> initialize(AppHandle& app, const Json& settings) override;
    std::optional<WindowGeometry> initial_geometry(const std::string& label) override;
    void on_window_created(AppHandle& app, const Window& window) override;
    void on_exit(AppHandle& app) override;

  private:
    std::set<std::string, std::less<>> denied_;
    std::filesystem::path file_;
    std::map<std::string, WindowGeometry, std::less<>> saved_;
    std::set<std::string, std::less<>> tracked_;
};

}  // namespace korvane::framework
