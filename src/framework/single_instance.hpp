#pragma once
// The single-instance guard: a second launch of the program hands its arguments and working
// folder to the running instance, whose callback gets them on the main thread; the second
// process then ends while the guard starts, before anything of it is shown.

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugin.hpp"

namespace korvane::framework {

using SecondInstanceCallback =
    std::function<void(AppHandle&, std::vector<std::string> args, std::filesystem::path cwd)>;

class SingleInstancePlugin final : public Plugin {
  public:
    static constexpr std::string_view NAME = "single-instance";

    explicit SingleInstancePlugin(SecondInstanceCallback callback)
        : callback_(std::move(callback)) {}

    std::string_view name() const override { return NAME; }
    Result<void> initialize(AppHandle& app, const Json& settings) override;
    void on_exit(AppHandle& app) override;

    // Gives the guard up (once; later calls do nothing), so that a new process of the program
    // starts as the first instance. Any thread.
    void release(AppHandle& app);

  private:
    SecondInstanceCallback callback_;
    std::atomic<bool> released_{false};
};

}  // namespace korvane::framework
