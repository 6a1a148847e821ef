// A small program on the framework and the desktop backend, with the program's own permission
// table and security policy but a probe page of its own: the backend's end-to-end tests run it
// and act on it as a person would.
//
//   backend-probe [--remote URL] [--proxy URL] [--proxy-user NAME --proxy-password SECRET]
//
// Window `main` shows the probe page. With --remote, window `app` shows URL through the proxy,
// signs in at the proxy with the credentials, keeps to URL's host (any other host goes to the
// system's default handler) and sends requests for new windows there too. The tray has a
// counter item, whose caption a worker thread changes, and Quit.

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

#include "config/app_context.hpp"
#include "framework/app_builder.hpp"
#include "framework/app_handle.hpp"
#include "framework/dialog.hpp"
#include "framework/opener.hpp"
#include "framework/single_instance.hpp"

namespace korvane::testing {

extern const std::span<const framework::EmbeddedFile> PROBE_PAGE_FILES;
extern const std::vector<std::string> PROBE_PAGE_SCRIPT_HASHES;

}  // namespace korvane::testing

namespace {

using namespace korvane;
using framework::AppHandle;

std::map<std::string, std::string> options(const std::vector<std::string>& args) {
    std::map<std::string, std::string> out;
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        out[args[i]] = args[i + 1];
    }
    return out;
}

std::optional<framework::CommandReply> echo(AppHandle& /*app*/,
                                            const framework::CommandCall& call) {
    if (call.name != "echo") {
        return std::nullopt;
    }
    return framework::Json{{"text", call.args.value("text", "")},
                           {"window", call.window},
                           {"local", call.origin.local}};
}

Result<void> open_remote(AppHandle& app, const std::map<std::string, std::string>& given) {
    auto start = url::parse(given.at("--remote"));
    if (!start) {
        return fail(start.error());
    }
    framework::WindowSettings settings;
    settings.label = "app";
    settings.title = "Probe remote";
    settings.url = framework::WindowUrl::external(*start);
    if (given.contains("--proxy")) {
        auto proxy = url::parse(given.at("--proxy"));
        if (!proxy) {
            return fail(proxy.error());
        }
        settings.proxy = *proxy;
    }
    const std::string host(start->hostname());
    settings.on_navigation = [app, host](const url::Url& address) {
        if (address.href() == "about:blank" || address.hostname() == host) {
            return true;
        }
        (void)app.plugin<framework::OpenerPlugin>().open_url(std::string(address.href()));
        return false;
    };
    settings.on_new_window = [app](const url::Url& address) {
        (void)app.plugin<framework::OpenerPlugin>().open_url(std::string(address.href()));
    };
    auto window = app.create_window(std::move(settings));
    if (!window) {
        return std::unexpected(window.error());
    }
    if (given.contains("--proxy-user")) {
        const framework::Credentials stored{given.at("--proxy-user"), given.at("--proxy-password")};
        return window->on_authentication([stored](const framework::AuthRequest& request)
                                             -> std::optional<framework::Credentials> {
            if (!request.for_proxy) {
                return std::nullopt;
            }
            return stored;
        });
    }
    return {};
}

Result<void> setup(AppHandle& app) {
    framework::WindowSettings main;
    main.label = "main";
    main.title = "Probe";
    main.url = framework::WindowUrl::local("index.html");
    if (auto made = app.create_window(std::move(main)); !made) {
        return std::unexpected(made.error());
    }
    const auto given = options(app.args());
    if (given.contains("--remote")) {
        if (auto made = open_remote(app, given); !made) {
            return made;
        }
    }
    const framework::MenuItem counter = framework::MenuItem::item("count", "Zaehler 0", true);
    framework::TrayIconSettings tray{
        .id = "backend-probe",
        .icon = *app.default_window_icon(),
        .tooltip = "Probe",
        .menu = {{framework::MenuEntry::of(counter), framework::MenuEntry::separator(),
                  framework::MenuEntry::quit("Beenden")}},
        .menu_on_left_click = true,
        .on_menu_event =
            [counter](AppHandle& /*app*/, const std::string& id) {
                static std::atomic<int> count{0};
                if (id == "count") {
                    // Changed from another thread, as status updates are.
                    std::thread([counter, n = ++count] {
                        (void)counter.set_caption("Zaehler " + std::to_string(n));
                    }).detach();
                }
            },
    };
    return app.create_tray(std::move(tray));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    framework::AppBuilder builder;
    builder
        .plugin(std::make_unique<framework::SingleInstancePlugin>(
            [](AppHandle& app, const std::vector<std::string>& launch,
               const std::filesystem::path& cwd) {
                (void)app.emit("probe://launch",
                               framework::Json{{"args", launch}, {"cwd", cwd.string()}});
            }))
        .plugin(std::make_unique<framework::OpenerPlugin>())
        .plugin(std::make_unique<framework::DialogPlugin>())
        .invoke_handler(echo)
        .setup(setup)
        .on_window_event([](const framework::Window& window, framework::WindowEvent& event) {
            if (event.kind() == framework::WindowEvent::Kind::close_requested) {
                (void)window.hide();
                event.prevent_close();
            }
        })
        .args(args);
    auto context = build_app_context(
        framework::EmbeddedAssets(testing::PROBE_PAGE_FILES, testing::PROBE_PAGE_SCRIPT_HASHES));
    context.package.identifier = "com.korvane.BackendProbe";
    auto app = builder.build(std::move(context), framework::make_default_backend());
    if (!app) {
        std::fprintf(stderr, "backend-probe: %s\n", app.error().c_str());
        return 1;
    }
    return app->run({});
}
