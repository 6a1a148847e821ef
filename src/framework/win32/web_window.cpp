#include "framework/win32/web_window.hpp"

namespace korvane::framework::win32 {

Result<std::unique_ptr<WebWindow>> WebWindow::create(const WindowSpec& wanted,
                                                     WebEnvironments& environments,
                                                     BackendEvents& events, RunOnMain run_on_main,
                                                     std::function<void()> gone) {
    const WindowSettings& settings = wanted.settings;
    std::unique_ptr<WebWindow> made(new WebWindow(environments, events));
    WebWindow& window = *made;
    window.view_settings_ = WebViewSettings{
        .label = settings.label, .page_script = wanted.page_script, .proxy = settings.proxy};
    window.run_on_main_ = std::move(run_on_main);
    const bool load_when_shown = settings.load_when_shown && !settings.visible;
    if (auto address = url::parse(settings.url.address()); address && load_when_shown) {
        window.first_page_ = std::move(*address);
    }
    // Made hidden, and shown once the web view is on its way.
    WindowSettings hidden = settings;
    hidden.visible = false;
    auto top = TopWindow::create(
        hidden, wanted.geometry,
        TopWindow::Handlers{
            .close_requested = [&events,
                                label = settings.label] { return events.close_requested(label); },
            .placed =
                [&window] {
                    if (window.view_) {
                        window.view_->fit();
                    }
                },
            .shown =
                [&window] {
                    if (window.first_page_ && window.make_view()) {
                        (void)window.view_->navigate(
                            *std::exchange(window.first_page_, std::nullopt));
                    }
                },
            .destroyed =
                [&window, gone = std::move(gone)] {
                    window.view_.reset();
                    gone();
                }});
    if (!top) {
        return std::unexpected(top.error());
    }
    window.top_ = std::move(*top);
    if (!load_when_shown) {
        if (auto started = window.make_view(); !started) {
            return std::unexpected(started.error());
        }
        if (auto address = url::parse(settings.url.address())) {
            (void)window.view_->navigate(*address);
        }
    }
    if (settings.visible) {
        window.top_->show();
    }
    return made;
}

WebWindow::~WebWindow() {
    view_.reset();  // before its window
    top_.reset();
}

Result<void> WebWindow::make_view() {
    if (view_) {
        return {};
    }
    auto view =
        std::make_unique<WebViewHost>(top_->window(), view_settings_, events_, run_on_main_);
    if (auto started = view->start(environments_); !started) {
        return started;
    }
    view_ = std::move(view);
    if (wants_authentication_) {
        return view_->attach_authentication();
    }
    return {};
}

Result<void> WebWindow::navigate(const url::Url& address) {
    if (auto made = make_view(); !made) {
        return made;
    }
    first_page_.reset();  // what the program asks for comes instead
    return view_->navigate(address);
}

std::string WebWindow::current_url() const {
    return view_ ? view_->current_url() : "about:blank";
}

void WebWindow::deliver_event(const std::string& event, const std::string& payload_json) {
    if (view_) {
        view_->deliver_event(event, payload_json);
    }
}

Result<void> WebWindow::attach_authentication() {
    wants_authentication_ = true;
    return view_ ? view_->attach_authentication() : Result<void>{};
}

}  // namespace korvane::framework::win32
