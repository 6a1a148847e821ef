#pragma once
// Native message boxes and OK/Cancel questions as GTK message dialogs. Main thread only.

#include <functional>

#include "framework/dialogs.hpp"

namespace korvane::framework::gtk {

// Shows the dialog and returns at once; `answer` gets true for OK once the user has answered
// (closing the dialog counts as Cancel).
void show_message_box(const MessageDialog& dialog, std::function<void(bool)> answer);

}  // namespace korvane::framework::gtk
