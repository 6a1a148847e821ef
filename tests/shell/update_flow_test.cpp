// The update rounds of the running program (headless backend, manual clock) against the mock
// service, with packages signed by the real minisign tool. No round here installs for real: a
// good package is installed over a copy of a program in tests/updater/install_test.cpp;
// here the install step fails at once (the package lacks this test program; on Windows it is no
// setup program), which shows when it ran.
#include "shell/update_flow.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "framework/updater_plugin.hpp"
#include "shell/audio_session_naming.hpp"
#include "shell/shell_fixture.hpp"
#include "support/mock_service.hpp"
#include "support/update_release.hpp"
#include "updater/minisign_key.hpp"

namespace korvane::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view ENDPOINT_PATH =
    "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}";

std::size_t lines_starting(const std::string& text, std::string_view prefix) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        count += text.compare(at, prefix.size(), prefix) == 0 ? 1 : 0;
        if (text.find('\n', at) == std::string::npos) {
            break;
        }
    }
    return count;
}

class UpdateFlowTest : public ShellTest {
  protected:
    SigningKeys keys = make_signing_keys(dir / "keys");
    std::optional<MockService> service;

    // The program, its updater pointed at the service (before any round can have run: the
    // update thread's first wait is held).
    void start_with_service(MockServiceOptions options = {}) {
        service.emplace(std::move(options));
        start();
        point_updater_at(service->url() + std::string(ENDPOINT_PATH));
    }

    void point_updater_at(const std::string& endpoint) {
        framework::AppHandle handle = app();
        ASSERT_TRUE(handle.plugin<framework::UpdaterPlugin>().initialize(
            handle, {{"endpoints", {endpoint}}, {"pubkey", keys.setting()}}));
    }

    // A signed package offered as 0.2.0 that lacks this program, so that the install step fails
    // at once.
    MockServiceOptions offering(const SigningKeys& signer,
                                std::string_view signed_as = "korvane 0.2.0") {
        write_text(dir / "release" / "readme.txt", "0.2.0\n");
        const fs::path package = make_package(dir / "release", {"readme.txt"}, dir / "p.tar");
        return {.update_version = "0.2.0",
                .update_package = package,
                .update_signature = sign_file(signer, package, signed_as)};
    }

    // Set-up opens window app at the onboarding page on a machine that is not paired; a
    // window the test made itself would race with that opening.
    void wait_for_window_app() const {
        ASSERT_TRUE(eventually([&] {
            const auto window = backend().window("app");
            return window && window->focused;
        }));
    }

    std::optional<std::string> note() const { return state().update_note.get(); }

    std::size_t update_requests() const {
        const auto requests = service->requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const auto& r) { return r["route"] == "update"; });
    }

    std::size_t pending_of(Clock::Duration duration) const {
        const auto pending = clock().pending();
        return std::count(pending.begin(), pending.end(), duration);
    }

    // How the install of that package fails: on Linux the package lacks this program; on
    // Windows an update is started as the setup program, which this package is not.
    static ::testing::Matcher<std::optional<std::string>> install_failed() {
#ifdef _WIN32
        return ::testing::Optional(
            ::testing::AllOf(::testing::StartsWith("Update 0.2.0 fehlgeschlagen: "),
                             ::testing::HasSubstr("korvane-setup.exe startet nicht: ")));
#else
        return ::testing::Optional(
            fmt::format("Update 0.2.0 fehlgeschlagen: Ungueltiges Update-Paket: {} fehlt",
                        fs::read_symlink("/proc/self/exe").filename().string()));
#endif
    }
};

TEST_F(UpdateFlowTest, AManualRoundWithNoUpdateEndsAsCurrent) {
    start_with_service();
    ::testing::internal::CaptureStdout();
    start_manual_update_check(app());
    EXPECT_EQ(note(), "Suche nach Updates");
    EXPECT_TRUE(eventually([&] { return note() == "Aktuell (0.1.45)"; }));
    const std::string out = ::testing::internal::GetCapturedStdout();
    const auto searching = out.find("[update] Suche nach Updates\n");
    ASSERT_NE(searching, std::string::npos) << out;
    EXPECT_NE(out.find("[update] Aktuell (0.1.45)\n", searching), std::string::npos) << out;
    EXPECT_EQ(update_requests(), 1u);
}

TEST_F(UpdateFlowTest, PeriodicRoundsComeAfterTwentySecondsThenSixHoursAfterEachRound) {
    clock().set_free_running(false);
    clock().release(20s);
    start_with_service();
    state().update_note.set("Update 0.1.44 fehlgeschlagen: x");
    ASSERT_TRUE(clock().wait_for_sleep_of(20s));
    clock().advance(20s - 1ms);
    EXPECT_EQ(update_requests(), 0u);
    clock().advance(1ms);

    // The round finds no update: the note is cleared, and only then the period begins.
    ASSERT_TRUE(clock().wait_for_sleep_of(6h));
    EXPECT_EQ(update_requests(), 1u);
    EXPECT_EQ(note(), std::nullopt);
    clock().advance(6h - 1ms);
    EXPECT_EQ(update_requests(), 1u);
    clock().advance(1ms);
    EXPECT_TRUE(eventually([&] { return update_requests() == 2; }));
}

TEST_F(UpdateFlowTest, AnUnreachableEndpointLeavesTheNoteAndWritesOneLine) {
    start();
    {
        MockService gone;
        point_updater_at(gone.url() + std::string(ENDPOINT_PATH));
    }
    set_update_note(app(), "Suche nach Updates");
    ::testing::internal::CaptureStderr();
    manual_update_check(app());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(note(), "Suche nach Updates");
    EXPECT_EQ(lines_starting(err, "[update] "), 1u) << err;
    EXPECT_EQ(lines_starting(err, "[update] Abfrage fehlgeschlagen: http://127.0.0.1:"), 1u) << err;
}

TEST_F(UpdateFlowTest, ABadSignatureEndsAsFailedAndTheProgramRunsOn) {
    const SigningKeys other = make_signing_keys(dir / "other");
    start_with_service(offering(other));
    ::testing::internal::CaptureStdout();
    manual_update_check(app());
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string failed = fmt::format(
        "Update 0.2.0 fehlgeschlagen: Signatur von einem anderen Schluessel ({} statt {})",
        key_id_text(parse_minisign_public_key(other.setting())->key_id),
        key_id_text(parse_minisign_public_key(keys.setting())->key_id));
    EXPECT_EQ(note(), failed);
    const auto loading = out.find("[update] Update 0.2.0 wird geladen\n");
    ASSERT_NE(loading, std::string::npos) << out;
    EXPECT_NE(out.find("[update] " + failed + "\n", loading), std::string::npos) << out;
    EXPECT_TRUE(running());
    EXPECT_TRUE(backend().window("main"));
    EXPECT_FALSE(backend().cleaned_up());
}

TEST_F(UpdateFlowTest, AnOlderReleaseOfferedAsNewerFailsBeforeTheInstallBegins) {
    start_with_service(offering(keys, "korvane 0.1.40"));
    wait_for_window_app();
    ::testing::internal::CaptureStdout();
    manual_update_check(app());
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string failed =
        "Update 0.2.0 fehlgeschlagen: Signatur gilt fuer \"korvane 0.1.40\", nicht fuer "
        "\"korvane 0.2.0\"";
    EXPECT_EQ(note(), failed);
    EXPECT_NE(out.find("[update] " + failed + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("wird eingespielt"), std::string::npos) << out;
    EXPECT_TRUE(backend().window("app"));
    EXPECT_FALSE(backend().cleaned_up());
    EXPECT_TRUE(running());
}

TEST_F(UpdateFlowTest, WithWindowAppOpenTheInstallStartsTwoSecondsAfterItIsDestroyed) {
    clock().set_free_running(false);
    start_with_service(offering(keys));
    wait_for_window_app();
    // Set-up's audio thread sleeps 2 s as well; the install's wait is the one more.
    ASSERT_TRUE(clock().wait_for_sleep_of(2s));
    const std::size_t others = pending_of(2s);

    std::thread round([app = app()] { check_and_install_update(app); });
    ASSERT_TRUE(eventually([&] { return pending_of(2s) > others; }));
    EXPECT_FALSE(backend().window("app"));
    EXPECT_EQ(note(), "Update 0.2.0 wird eingespielt");
    clock().advance(2s - 1ms);
    EXPECT_EQ(note(), "Update 0.2.0 wird eingespielt");
    clock().advance(1ms);
    round.join();
    EXPECT_THAT(note(), install_failed());

    // Without the window there is no wait: the round ends without the clock moving.
    std::thread again([app = app()] { check_and_install_update(app); });
    again.join();
    EXPECT_THAT(note(), install_failed());
    EXPECT_EQ(update_requests(), 2u);
}

TEST_F(UpdateFlowTest, ASecondRoundWaitsForTheFirstToEnd) {
    clock().set_free_running(false);
    start_with_service(offering(keys));
    wait_for_window_app();
    std::thread first([app = app()] { check_and_install_update(app); });
    ASSERT_TRUE(eventually([&] { return note() == "Update 0.2.0 wird eingespielt"; }));
    std::thread second([app = app()] { check_and_install_update(app); });
    // The second round does not ask while the first waits to install.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(update_requests(), 1u);
    clock().advance(2s);
    first.join();
    second.join();
    EXPECT_EQ(update_requests(), 2u);
    EXPECT_THAT(note(), install_failed());
}

}  // namespace
}  // namespace korvane::testing
