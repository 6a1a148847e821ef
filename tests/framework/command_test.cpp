// Reading a page's arguments: what a command body may rely on.

#include "framework/command.hpp"

#include <gtest/gtest.h>

namespace korvane::framework {
namespace {

CommandCall call_with(Json args) {
    CommandCall call;
    call.name = "set_proxy";
    call.args = std::move(args);
    return call;
}

TEST(CommandCall, OptionalTextAbsentNullOrText) {
    const CommandCall call = call_with({{"url", "http://p"}, {"username", nullptr}});
    EXPECT_EQ(*call.optional_text("url"), std::optional<std::string>("http://p"));
    EXPECT_EQ(*call.optional_text("username"), std::nullopt);
    EXPECT_EQ(*call.optional_text("password"), std::nullopt);
}

TEST(CommandCall, WrongTypesAndMissingRequiredArgumentsAreRefused) {
    const CommandCall call = call_with({{"url", 5}, {"enabled", "true"}, {"input", false}});
    EXPECT_EQ(call.optional_text("url").error(),
              "invalid args `url` for command `set_proxy`: expected a string or null, got number");
    EXPECT_EQ(call.required_bool("enabled").error(),
              "invalid args `enabled` for command `set_proxy`: expected a boolean, got string");
    EXPECT_EQ(call.required_text("input").error(),
              "invalid args `input` for command `set_proxy`: expected a string, got boolean");
    EXPECT_EQ(call.required_text("missing").error(),
              "invalid args `missing` for command `set_proxy`: missing required key missing");
    EXPECT_EQ(*call_with({{"enabled", true}}).required_bool("enabled"), true);
}

}  // namespace
}  // namespace korvane::framework
