#include "framework/app_builder.hpp"

#include "framework/app_core.hpp"

namespace korvane::framework {

int App::run(const RunEventHandler& on_run_event) {
    return core_->run(on_run_event);
}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupCallback callback) {
    setup_ = std::move(callback);
    return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventListener listener) {
    listeners_.push_back(std::move(listener));
    return *this;
}

AppBuilder& AppBuilder::args(std::vector<std::string> args) {
    args_ = std::move(args);
    return *this;
}

AppBuilder& AppBuilder::resource_dir(std::filesystem::path folder) {
    resource_dir_ = std::move(folder);
    return *this;
}

Result<App> AppBuilder::build(AppContext context, std::unique_ptr<Backend> backend) {
    auto core = std::make_shared<AppCore>(AppCore::Parts{
        .context = std::move(context),
        .backend = std::move(backend),
        .plugins = std::move(plugins_),
        .handler = std::move(handler_),
        .setup = std::move(setup_),
        .listeners = std::move(listeners_),
        .args = std::move(args_),
        .resource_dir = std::move(resource_dir_),
    });
    AppHandle app(core);
    for (const auto& plugin : core->plugins()) {
        const Json& settings = core->context().plugin_settings;
        const auto own = settings.find(plugin->name());
        const Json none = Json::object();
        if (auto started = plugin->initialize(app, own == settings.end() ? none : *own); !started) {
            return std::unexpected(started.error());
        }
    }
    return App(core);
}

}  // namespace korvane::framework
