#pragma once
// Opens addresses and files with the system's default handler. Pages may ask for addresses
// within the configuration's opener scope only ("opener:open_url" {url}).

#include <filesystem>
#include <string>
#include <string_view>

#include "framework/plugin.hpp"

namespace korvane::framework {

class OpenerPlugin final : public Plugin {
  public:
    static constexpr std::string_view NAME = "opener";

    std::string_view name() const override { return NAME; }
    Result<void> initialize(AppHandle& app, const Json& settings) override;
    std::string_view page_script() const override;
    bool call(AppHandle& app, std::string_view operation, const CommandCall& call,
              Responder& respond) override;

    // For the program itself: no scope applies. Any thread.
    Result<void> open_url(const std::string& address) const;
    Result<void> open_path(const std::filesystem::path& path) const;

  private:
    // The application owns its plugins, so it outlives them.
    AppCore* core_ = nullptr;
};

}  // namespace korvane::framework
