#include "shell/shell_fixture.hpp"

#include <algorithm>

#include "config_store/config_file.hpp"
#include "platform/files.hpp"
#include "shell/app_entry.hpp"
#include "support/named_threads.hpp"
#include "wsl/wsl_target.hpp"

namespace korvane::testing {

framework::EmbeddedAssets fixture_page() {
    return framework::EmbeddedAssets(FIXTURE_PAGE_FILES, FIXTURE_PAGE_SCRIPT_HASHES);
}

std::size_t audio_session_threads() {
    return threads_named("audio-session-name");
}

void ShellTest::SetUp() {
    audio_threads_before_ = audio_session_threads();
    env.set("KORVANE_HOME", home().string());
    env.set("HOME", (dir / "user").string());
    env.set("XDG_CONFIG_HOME", (dir / "user" / ".config").string());
    env.set("XDG_DATA_HOME", (dir / "user" / ".local" / "share").string());
    clear_wsl_target_cache();
    clock_->set_free_running(true);
    // The update thread's first round asks the update endpoint; only the update tests let it.
    clock_->hold(std::chrono::seconds(20));
    std::filesystem::create_directories(resources());
    std::filesystem::copy(std::filesystem::path(KORVANE_SOURCE_DIR) / "resources" / "connector",
                          bundle(), std::filesystem::copy_options::recursive);
}

void ShellTest::TearDown() {
    // Whatever the test held back may run out now: Quit and the waits of its end use it.
    clock_->set_free_running(true);
    if (running()) {
        quit();
    }
    if (app_) {
        // No thread of the program is left to run into the next test (openings of window `app`
        // run wsl.exe and report on standard error). The end waited for them a while; one that
        // was still in a step (a wsl.exe run, which under the sanitizers on a busy machine can
        // take most of a second) returns once the step is over.
        EXPECT_TRUE(eventually([&] { return state().threads.running() == 0; }))
            << state().threads.running() << " program thread(s) left";
        EXPECT_TRUE(eventually([&] { return state().connector.runtime->threads.running() == 0; }))
            << "supervisor threads left";
    }
    // The audio-session threads read the environment in each round, so they must be gone
    // before the fixture restores it.
    EXPECT_TRUE(eventually([&] { return audio_session_threads() <= audio_threads_before_; }))
        << "audio-session threads left running";
}

void ShellTest::start(std::vector<std::string> args, const Adjust& adjust) {
    auto backend = std::make_unique<framework::headless::HeadlessBackend>();
    backend_ = backend.get();
    framework::AppBuilder builder = app_builder(std::move(args));
    builder.resource_dir(resources());
    if (adjust) {
        adjust(builder, *backend_);
    }
    auto app = builder.build(compiled_context(fixture_page()), std::move(backend));
    ASSERT_TRUE(app) << app.error();
    app_ = app->handle();
    loop_ = std::thread(
        [this, built = std::move(*app)]() mutable { exit_code_ = built.run(on_run_event); });
    ASSERT_TRUE(
        backend_->wait_until([](const auto& b) { return b.loop_running() || b.loop_finished(); }));
    // Set-up runs first on the main thread: once a task posted now has run, it is done.
    (void)app_->run_on_main([] {});
}

int ShellTest::quit() {
    backend_->select_quit();
    return join();
}

int ShellTest::join() {
    if (loop_.joinable()) {
        loop_.join();
    }
    return exit_code_;
}

void ShellTest::add_ubuntu() {
    wsl.add_distro("Ubuntu", "anna");
}

void ShellTest::start_with_running_connector() {
    pair();
    add_ubuntu();
    bundle_with_own_node();
    start();
    ASSERT_TRUE(reaches(ConnectorState::running));
}

ConnectorStatus ShellTest::connector() const {
    return connector_status(*state().connector.runtime);
}

bool ShellTest::reaches(ConnectorState state) const {
    return eventually([&] { return connector().state == state; });
}

std::size_t ShellTest::handoff_reads() const {
    const auto every = wsl.invocation_args();
    return static_cast<std::size_t>(std::ranges::count_if(every, [](const auto& args) {
        return std::ranges::find(args, "loopback.json") != args.end();
    }));
}

std::string ShellTest::tray_status() const {
    auto item = state().tray_status_item.get();
    return item ? item->caption() : std::string();
}

}  // namespace korvane::testing
