#pragma once
// A call from a page through the command bridge: a name, a JSON object of arguments, the
// calling window and the page's origin. The answer is a JSON value or one error text.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/json.hpp"
#include "framework/page_origin.hpp"
#include "platform/result.hpp"

namespace korvane::framework {

class AppHandle;

struct CommandCall {
    std::string name;
    Json args = Json::object();
    std::string window;
    PageOrigin origin;

    // The argument readers give the framework's own message when an argument is missing or has
    // the wrong type, so a command body never runs with arguments it cannot use.
    Result<std::string> required_text(std::string_view key) const;
    // Absent and null are both "not given".
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    Result<bool> required_bool(std::string_view key) const;
};

using CommandReply = Result<Json>;

// The program's command handler: the answer of a command it knows, or nothing for a name it
// does not handle (the framework then answers "Command NAME not found"). Runs on the main
// thread.
using CommandHandler = std::function<std::optional<CommandReply>(AppHandle&, const CommandCall&)>;

}  // namespace korvane::framework
