#pragma once
// A plugin of the framework: started in registration order while the application is built,
// given its entry of the configuration's plugin settings, asked for its exit work in the same
// order when the event loop ends, and reached by pages as "NAME:OPERATION" where the
// permission table allows it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/command.hpp"
#include "framework/json.hpp"
#include "framework/window.hpp"
#include "platform/result.hpp"

namespace korvane::framework {

class AppHandle;
class Window;

using Responder = std::function<void(CommandReply)>;

class Plugin {
  public:
    Plugin() = default;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    virtual ~Plugin() = default;

    // The settings key and the namespace of the plugin's operations.
    virtual std::string_view name() const = 0;
    virtual Result<void> initialize(AppHandle& app, const Json& settings);
    virtual void on_exit(AppHandle& app);
    // Where a window being created should go; none leaves it to its settings.
    virtual std::optional<WindowGeometry> initial_geometry(const std::string& label);
    // On the main thread, right after a window was created.
    virtual void on_window_created(AppHandle& app, const Window& window);
    // On the main thread: the platform handed links to the running program (a JSON list of
    // their texts).
    virtual void on_links_opened(AppHandle& app, const Json& payload);
    // Given to the pages of windows that the permission table lets call this plugin.
    virtual std::string_view page_script() const;
    // A page's call of one of the plugin's operations, on the main thread. Answers through
    // `respond`, at once or later; false when the plugin has no such operation.
    virtual bool call(AppHandle& app, std::string_view operation, const CommandCall& call,
                      Responder& respond);
};

}  // namespace korvane::framework
