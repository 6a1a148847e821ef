#pragma once
// The single instance through GApplication: the first process owns the application id on the
// session bus; a later one hands its arguments and working folder over D-Bus (GApplication's
// command line) and learns the running instance's exit status for it. Without a session bus
// every process is a first one.

#include <gio/gio.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/gtk/gobject_ptr.hpp"
#include "platform/result.hpp"

namespace korvane::framework::gtk {

class SingleInstanceGuard {
  public:
    // Called on the main thread with a second launch's arguments (its own path first) and
    // working folder.
    using SecondLaunch = std::function<void(std::vector<std::string>, std::filesystem::path)>;

    SingleInstanceGuard(std::string app_id, SecondLaunch second_launch);
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // Registers the id. In a second process the arguments go to the running instance and the
    // result is the exit status this process should end with.
    Result<std::optional<int>> acquire(const std::vector<std::string>& args);
    // Gives the id up on the bus (once), so that a new process becomes the first. Any thread.
    void release();

  private:
    static int on_command_line(GApplication* application, GApplicationCommandLine* command_line,
                               gpointer self);

    std::string app_id_;
    SecondLaunch second_launch_;
    GObjectPtr<GApplication> application_;
    std::atomic<bool> released_{false};
};

}  // namespace korvane::framework::gtk
