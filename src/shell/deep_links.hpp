#pragma once
// Links of the program's own scheme, however they arrive (a second launch, the start, the
// deep-link plugin's delivery): korvane://open shows a page of the web application, every
// other "korvane://" link is read as a pairing, and a korvane link of any other form is refused.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app_handle.hpp"
#include "url/url.hpp"

namespace korvane {

inline constexpr std::size_t OPEN_PATH_MAX_BYTES = 2048;
inline constexpr std::string_view PAIR_ERROR_EVENT = "korvane://pair-error";

// A path of the web application: "/" and more, at most OPEN_PATH_MAX_BYTES, not "//" or "/\"
// at its start (another host), without control characters or white space.
bool is_usable_open_path(std::string_view path);

// The single-instance guard's callback: the launch's korvane links go to handle_deep_links; a
// launch without one brings up window `app`. Main thread.
void on_second_instance(framework::AppHandle& app, const std::vector<std::string>& args,
                        const std::filesystem::path& cwd);

// Each link in order. An open link with a usable path opens window `app` there; every other
// korvane link goes to ask_before_pairing, and a pairing that it refuses goes to the pages as
// korvane://pair-error and shows the local page. Main thread.
void handle_deep_links(const framework::AppHandle& app, const std::vector<url::Url>& links);

// Set-up's step for links: registers the scheme, listens for deliveries of new links, then
// handles the links the program was started with. An open link among those opens no window of
// its own: its path is given back (the last one's, when there are several), and set-up's first
// opening of window `app` goes there instead of to the default first page, so that the two
// openings do not race for the window.
std::optional<std::string> listen_for_deep_links(const framework::AppHandle& app);

}  // namespace korvane
