#pragma once
// The program's side of updating itself: when an update round runs, the order of its steps, the
// one-line note the local page shows, and the waits around the install. The updater itself
// (check, signed download, install) is the framework's updater plugin.

#include <optional>
#include <stop_token>
#include <string>

#include "framework/app_handle.hpp"

namespace korvane {

inline constexpr int UPDATE_FIRST_DELAY_SECS = 20;
inline constexpr int UPDATE_PERIOD_SECS = 21600;
inline constexpr int INSTALL_CLOSE_DELAY_SECS = 2;

// Writes "[update] TEXT" to standard output when a text is given, then replaces the note (no
// text clears it).
void set_update_note(const framework::AppHandle& app, std::optional<std::string> note);

// One update round to its end on the calling thread, which must not be the main thread. Every
// outcome goes to the note or to standard error. Rounds run one at a time: a round that finds
// another under way waits for it to end, so two rounds never start the installer twice.
void check_and_install_update(const framework::AppHandle& app);

// The periodic update thread: the first round UPDATE_FIRST_DELAY_SECS after the start, then one
// UPDATE_PERIOD_SECS after the end of each round, on the clock, until `stop` is requested (the
// program's end). A round under way goes to its end.
void periodic_update_loop(const framework::AppHandle& app, const std::stop_token& stop);

// The thread of a manual check: a round, then "Aktuell (VERSION)" when it left the note unset.
void manual_update_check(const framework::AppHandle& app);

// The command check_update_now: the note "Suche nach Updates", then manual_update_check on a
// thread of AppState.threads; the command does not wait for it.
void start_manual_update_check(const framework::AppHandle& app);

}  // namespace korvane
