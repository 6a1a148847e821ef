// The rules of the backend seam, which its public calls check for every backend: a window call
// needs the window, a label is taken once, there is one tray, windows and the tray are made
// only while the loop runs, and a call for the main thread is made there or ends the process.
// Shown through the headless backend, whose own operations a test can make fail: a refused
// call gives the seam's text, not the backend's, because it never reaches the backend.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "framework/app_builder.hpp"
#include "framework/headless/headless_backend.hpp"

namespace korvane::framework {
namespace {

using headless::HeadlessBackend;
using headless::Operation;

constexpr std::string_view REACHED = "bis zum Backend gelangt";

// The error of a call's result; none for a success.
template <class T>
std::optional<std::string> error_of(const Result<T>& result) {
    return result ? std::nullopt : std::optional(result.error());
}

Image one_pixel() {
    return *Image::from_rgba(1, 1, {0, 0, 0, 255});
}

class BackendRules : public ::testing::Test {
  public:
    void SetUp() override {
        auto owned = std::make_unique<HeadlessBackend>();
        backend = owned.get();
        app.emplace(*AppBuilder().build(AppContext{}, std::move(owned)));
    }

    void TearDown() override {
        if (loop.joinable()) {
            end();
        }
    }

    // Runs the loop on a thread of its own, which becomes the main thread.
    void start(RunEventHandler on_run_event = {}) {
        loop = std::thread(
            [this, on_run_event = std::move(on_run_event)] { (void)app->run(on_run_event); });
        ASSERT_TRUE(backend->wait_until([](const auto& b) { return b.loop_running(); }));
    }
    void end() {
        backend->select_quit();
        loop.join();
    }

    // Runs the call on the main thread and gives its result.
    template <class F>
    auto on_main(F&& call) {
        return *app->handle().run_on_main(std::forward<F>(call));
    }

    static WindowSettings window(std::string label, std::string title = "") {
        WindowSettings settings;
        settings.label = std::move(label);
        settings.title = std::move(title);
        settings.url = WindowUrl::external(*url::parse("https://example.com/"));
        return settings;
    }

    HeadlessBackend* backend = nullptr;
    std::optional<App> app;
    std::thread loop;
};

// Every call of a window, on window "nirgends".
const std::vector<std::pair<std::string, std::function<std::optional<std::string>(Backend&)>>>
    WINDOW_CALLS{
        {"destroy_window", [](Backend& b) { return error_of(b.destroy_window("nirgends")); }},
        {"hide", [](Backend& b) { return error_of(b.hide("nirgends")); }},
        {"show", [](Backend& b) { return error_of(b.show("nirgends")); }},
        {"unminimize", [](Backend& b) { return error_of(b.unminimize("nirgends")); }},
        {"minimize", [](Backend& b) { return error_of(b.minimize("nirgends")); }},
        {"toggle_maximize", [](Backend& b) { return error_of(b.toggle_maximize("nirgends")); }},
        {"is_maximized", [](Backend& b) { return error_of(b.is_maximized("nirgends")); }},
        {"start_dragging", [](Backend& b) { return error_of(b.start_dragging("nirgends")); }},
        {"set_focus", [](Backend& b) { return error_of(b.set_focus("nirgends")); }},
        {"current_url", [](Backend& b) { return error_of(b.current_url("nirgends")); }},
        {"navigate",
         [](Backend& b) {
             return error_of(b.navigate("nirgends", *url::parse("https://example.com/")));
         }},
        {"geometry", [](Backend& b) { return error_of(b.geometry("nirgends")); }},
        {"attach_authentication",
         [](Backend& b) { return error_of(b.attach_authentication("nirgends")); }},
        {"deliver_event",
         [](Backend& b) { return error_of(b.deliver_event("nirgends", "e", "null")); }},
    };

TEST_F(BackendRules, AWindowCallNeedsTheWindowAndIsRefusedBeforeTheBackend) {
    for (const Operation operation :
         {Operation::hide, Operation::show, Operation::unminimize, Operation::set_focus,
          Operation::destroy_window, Operation::current_url, Operation::navigate,
          Operation::attach_authentication}) {
        backend->fail(operation, std::string(REACHED));
    }
    start();
    for (const auto& [name, call] : WINDOW_CALLS) {
        EXPECT_EQ(on_main([&] { return call(*backend); }), "kein Fenster nirgends") << name;
    }
}

// The seam learns of a window's end however it comes: the program destroys it, or the user
// closes it and nothing keeps it.
TEST_F(BackendRules, ALabelIsTakenOnceUntilItsWindowIsGone) {
    start();
    ASSERT_TRUE(app->handle().create_window(window("w", "erste")));
    EXPECT_EQ(app->handle().create_window(window("w", "zweite")).error(),
              "ein Fenster mit der Bezeichnung w gibt es schon");
    EXPECT_EQ(backend->window("w")->title, "erste");
    EXPECT_EQ(backend->created_windows(), std::vector<std::string>{"w"});

    EXPECT_FALSE(backend->request_close("w"));
    EXPECT_EQ(on_main([&] { return error_of(backend->hide("w")); }), "kein Fenster w");
    ASSERT_TRUE(app->handle().create_window(window("w", "dritte")));
    ASSERT_TRUE(on_main([&] { return backend->destroy_window("w"); }));
    EXPECT_EQ(on_main([&] { return error_of(backend->show("w")); }), "kein Fenster w");

    // A window the backend could not make leaves its label free.
    backend->fail(Operation::create_window, std::string(REACHED));
    EXPECT_EQ(app->handle().create_window(window("w", "vierte")).error(), REACHED);
    backend->clear_failure(Operation::create_window);
    ASSERT_TRUE(app->handle().create_window(window("w", "fuenfte")));
    EXPECT_EQ(backend->created_windows(), (std::vector<std::string>{"w", "w", "w"}));
}

TEST_F(BackendRules, ThereIsOneTrayAndACaptionChangeNeedsIt) {
    start();
    const Image icon = one_pixel();
    const Menu menu{{MenuEntry::of(MenuItem::item("status", "Starting", false))}};
    const auto tray = [&](std::string tooltip) {
        return on_main([&] { return backend->create_tray({"main", icon, tooltip, menu}); });
    };
    const auto caption = [&](std::string text) {
        return on_main([&] { return backend->set_menu_item_caption("status", text); });
    };
    EXPECT_EQ(caption("vorher").error(), "kein Tray-Symbol");
    backend->fail(Operation::create_tray, std::string(REACHED));
    EXPECT_EQ(tray("erste").error(), REACHED);
    backend->clear_failure(Operation::create_tray);
    EXPECT_EQ(caption("danach").error(), "kein Tray-Symbol");
    EXPECT_TRUE(backend->caption_changes().empty());

    ASSERT_TRUE(tray("zweite"));
    EXPECT_EQ(tray("dritte").error(), "das Tray-Symbol gibt es schon");
    EXPECT_EQ(backend->tray()->tooltip, "zweite");
    ASSERT_TRUE(caption("Bereit"));
    EXPECT_EQ(backend->caption_changes(),
              (std::vector<std::pair<std::string, std::string>>{{"status", "Bereit"}}));
}

TEST_F(BackendRules, WindowsAndTheTrayAreMadeOnlyWhileTheLoopRuns) {
    const Image icon = one_pixel();
    const Menu menu;
    const WindowSettings settings = window("w");
    const auto make = [&] {
        return std::vector<std::optional<std::string>>{
            error_of(backend->create_window({settings, "", std::nullopt})),
            error_of(backend->create_tray({"main", icon, "", menu})),
        };
    };
    const std::vector<std::optional<std::string>> refused(2,
                                                          std::string(Backend::LOOP_NOT_RUNNING));
    EXPECT_EQ(make(), refused) << "before the loop";

    // The exit work runs on the main thread after the loop.
    std::vector<std::optional<std::string>> in_exit_work;
    start([&](AppHandle& /*app*/, RunEvent event) {
        if (event == RunEvent::exit) {
            in_exit_work = make();
        }
    });
    end();
    EXPECT_EQ(in_exit_work, refused) << "in the exit work";
    EXPECT_EQ(make(), refused) << "after the loop";
    EXPECT_TRUE(backend->created_windows().empty());
    EXPECT_FALSE(backend->tray());
    // The headless backend's own hook of a page's call says so in the same words.
    EXPECT_EQ(backend->invoke("w", "app:name").error(), Backend::LOOP_NOT_RUNNING);
}

// An update's install asks for the clean-up from its own thread; the backend gets it on the
// main thread, and nothing is shown or made after it.
TEST_F(BackendRules, TheCleanUpRunsOnTheMainThreadAndEndsWhatIsShown) {
    start();
    ASSERT_TRUE(app->handle().create_window(window("w")));
    const Image icon = one_pixel();
    const Menu menu{{MenuEntry::of(MenuItem::item("status", "Starting", false))}};
    ASSERT_TRUE(on_main([&] { return backend->create_tray({"main", icon, "", menu}); }));
    app->handle().cleanup();  // from the test's thread
    EXPECT_TRUE(backend->cleaned_up());
    EXPECT_EQ(on_main([&] { return error_of(backend->show("w")); }), "kein Fenster w");
    EXPECT_EQ(on_main([&] { return error_of(backend->set_menu_item_caption("status", "x")); }),
              "kein Tray-Symbol");
    EXPECT_EQ(app->handle().create_window(window("v")).error(), Backend::LOOP_NOT_RUNNING);
}

// Every call for the main thread, made from another while the loop runs.
const std::vector<std::pair<std::string, std::function<void(Backend&)>>> MAIN_THREAD_CALLS{
    {"quit_loop", [](Backend& b) { b.quit_loop(); }},
    {"create_window",
     [](Backend& b) {
         WindowSettings settings;
         settings.label = "w";
         (void)b.create_window({settings, "", std::nullopt});
     }},
    {"create_tray",
     [](Backend& b) {
         (void)b.create_tray({"main", one_pixel(), "", Menu{}});
     }},
    {"set_menu_item_caption", [](Backend& b) { (void)b.set_menu_item_caption("status", "x"); }},
    {"show_message", [](Backend& b) { b.show_message({}, [](bool) {}); }},
    {"open_url", [](Backend& b) { (void)b.open_url("https://example.com/"); }},
    {"open_path", [](Backend& b) { (void)b.open_path("/"); }},
    {"cleanup", [](Backend& b) { b.cleanup(); }},
};

TEST_F(BackendRules, ACallForTheMainThreadFromAnotherEndsTheProcessNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    start();
    for (const auto& [name, call] : MAIN_THREAD_CALLS) {
        EXPECT_DEATH(call(*backend), "interner Fehler: Backend::" + name + " off the main thread")
            << name;
    }
    for (const auto& [name, call] : WINDOW_CALLS) {
        EXPECT_DEATH((void)call(*backend),
                     "interner Fehler: Backend::" + name + " off the main thread")
            << name;
    }
}

TEST_F(BackendRules, CallsForAnyThreadWorkFromAnother) {
    start();
    EXPECT_FALSE(backend->is_main_thread());
    EXPECT_TRUE(on_main([&] { return backend->is_main_thread(); }));
    std::promise<std::thread::id> ran_on;
    ASSERT_TRUE(backend->post([&] { ran_on.set_value(std::this_thread::get_id()); }));
    EXPECT_NE(ran_on.get_future().get(), std::this_thread::get_id());
    ASSERT_TRUE(backend->relaunch({"korvane-desktop"}));
    EXPECT_EQ(backend->relaunches(),
              std::vector<std::vector<std::string>>{std::vector<std::string>{"korvane-desktop"}});
    backend->release_single_instance();
    EXPECT_EQ(backend->single_instance_releases(), 1);
}

}  // namespace
}  // namespace korvane::framework
