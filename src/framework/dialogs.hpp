/*
 * Describes a native message box: its title, text, icon kind and button set, defaulting to an
 * informational box with only OK.
 */
#pragma once
// Native message boxes and OK/Cancel questions.

#include <string>

namespace korvane::framework {

enum class MessageKind { info, warning, error };
enum class MessageButtons { ok, ok_cancel };

struct MessageDialog {
    std::string title;
    std::string message;
    MessageKind kind = MessageKind::info;
    MessageButtons buttons = MessageButtons::ok;
    bool operator==(const MessageDialog&) const = default;
};

}  // namespace korvane::framework
