#pragma once
// The program's entry and the assembly of the application on the framework: the plugins in
// their order, the handlers, the compiled configuration, the event loop and its endings.

#include <cstddef>
#include <string>
#include <vector>

#include "connector/supervisor.hpp"
#include "framework/app_builder.hpp"
#include "framework/app_context.hpp"

namespace korvane {

inline constexpr std::size_t CONFIG_THREAD_STACK_BYTES = std::size_t{8} * 1024 * 1024;

// The builder with the seven plugins in their order (single instance, opener, dialogs,
// updater, start at login, deep links, window state without `main`) and the handlers.
framework::AppBuilder app_builder(std::vector<std::string> args);

// The compiled configuration with the local page's file table `page`, built on a thread with an
// 8 MiB stack.
framework::AppContext compiled_context(framework::EmbeddedAssets page);

// The exit event ends the program's threads and the connector and waits for the threads
// (end_program_threads); every other run event does nothing.
void on_run_event(framework::AppHandle& app, framework::RunEvent event);
// A close request of any window hides it and is vetoed.
void on_window_event(const framework::Window& window, framework::WindowEvent& event);

// Stops the connector, gives up the single-instance guard and restarts the program with its
// arguments. Not on the main thread; never returns.
[[noreturn]] void restart_program(const framework::AppHandle& app,
                                  const ConnectorSupervisor& supervisor);

// Assembles, builds and runs the program on the compiled configuration `context` with the
// command line it was started with; ends the process.
[[noreturn]] void app_entry(framework::AppContext context);

}  // namespace korvane
