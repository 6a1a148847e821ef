#include "framework/gtk/single_instance_guard.hpp"

#include <fmt/format.h>

namespace korvane::framework::gtk {

SingleInstanceGuard::SingleInstanceGuard(std::string app_id, SecondLaunch second_launch)
    : app_id_(std::move(app_id)), second_launch_(std::move(second_launch)) {}

Result<std::optional<int>> SingleInstanceGuard::acquire(const std::vector<std::string>& args) {
    if (!g_application_id_is_valid(app_id_.c_str())) {
        return fail(fmt::format("Einzelinstanz: {} ist keine gueltige Anwendungskennung", app_id_));
    }
    application_ = GObjectPtr<GApplication>::adopt(
        g_application_new(app_id_.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    g_signal_connect(application_.get(), "command-line",
                     G_CALLBACK(&SingleInstanceGuard::on_command_line), this);
    GError* error = nullptr;
    if (!g_application_register(application_.get(), nullptr, &error)) {
        std::string why = error->message;
        g_error_free(error);
        return fail(fmt::format("Einzelinstanz: {}", why));
    }
    if (!g_application_get_is_remote(application_.get())) {
        return std::optional<int>();
    }
    // GApplication's own hand-over: the command line and the working folder go to the
    // running instance, whose handler's answer comes back as the status.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    return std::optional<int>(
        g_application_run(application_.get(), static_cast<int>(args.size()), argv.data()));
}

void SingleInstanceGuard::release() {
    if (!application_ || released_.exchange(true)) {
        return;
    }
    GDBusConnection* bus = g_application_get_dbus_connection(application_.get());
    if (bus == nullptr) {
        return;
    }
    GVariant* answer = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", app_id_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        nullptr);
    if (answer != nullptr) {
        g_variant_unref(answer);
    }
}

int SingleInstanceGuard::on_command_line(GApplication* /*application*/,
                                         GApplicationCommandLine* command_line, gpointer self) {
    auto& guard = *static_cast<SingleInstanceGuard*>(self);
    int argc = 0;
    char** argv = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> args(argv, argv + argc);
    g_strfreev(argv);
    const char* cwd = g_application_command_line_get_cwd(command_line);
    guard.second_launch_(std::move(args), cwd != nullptr ? cwd : "");
    return 0;
}

}  // namespace korvane::framework::gtk
