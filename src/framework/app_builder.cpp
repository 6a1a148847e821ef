/*
 * Each setter moves its value into the gathered parts and returns the builder for chaining; build
 * then hands those parts, with the context and backend, to one shared core. Each plugin is
 * initialized against a handle to that core before an App exists, so a failing plugin leaves no
 * App to run.
 */
#include "framework/app_builder.hpp"

#include "framework/app_core.hpp"

namespace korvane::framework {

int App::run(const RunEventHandler& on_run_event) {
    return core_->run(on_run_event);
}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    parts_.plugins.push_back(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
    parts_.handler = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupCallback callback) {
    parts_.setup = std::move(callback);
    return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventListener listener) {
    parts_.listeners.push_back(std::move(listener));
    return *this;
}

AppBuilder& AppBuilder::args(std::vector<std::string> args) {
    parts_.args = std::move(args);
    return *this;
}

AppBuilder& AppBuilder::resource_dir(std::filesystem::path folder) {
    parts_.resource_dir = std::move(folder);
    return *this;
}

Result<App> AppBuilder::build(AppContext context, std::unique_ptr<Backend> backend) {
    auto core =
        std::make_shared<AppCore>(std::move(context), std::move(backend), std::move(parts_));
    AppHandle app(core);
    for (const auto& plugin : core->plugins()) {
        const Json& settings = core->context().plugin_settings;
        // A plugin with no entry in the settings object gets an empty object; the first failing
        // plugin's error ends the build, and no later plugin is initialized.
        const auto own = settings.find(plugin->name());
        const Json none = Json::object();
        if (auto started = plugin->initialize(app, own == settings.end() ? none : *own); !started) {
            return std::unexpected(started.error());
        }
    }
    return App(core);
}

}  // namespace korvane::framework
