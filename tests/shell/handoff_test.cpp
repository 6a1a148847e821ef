#include "shell/handoff.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ParseLocalHandoff, TableOfFiles) {
    const LocalHandoff with_ticket{"http://127.0.0.1:5/", "j", "b", "t"};
    const LocalHandoff without{"http://127.0.0.1:5/", "j", "b", std::nullopt};
    const std::pair<std::string, std::optional<LocalHandoff>> cases[] = {
        {R"({"url":"http://127.0.0.1:5/","jwt":"j","boxId":"b","unlockTicket":"t"})", with_ticket},
        {R"({"boxId":"b","url":"http://127.0.0.1:5/","jwt":"j"})"
         "\n",
         without},
        {R"({"url":"http://127.0.0.1:5/","jwt":"j","boxId":"b","unlockTicket":null})", without},
        {R"({"url":"http://127.0.0.1:5/","jwt":"j","boxId":"b","extra":{"x":[1]}})", without},
        {R"(["http://127.0.0.1:5/","j","b"])", without},
        {R"(["http://127.0.0.1:5/","j","b","t"])", with_ticket},
        {R"(["http://127.0.0.1:5/","j","b",null])", without},

        {R"(["http://127.0.0.1:5/","j"])", std::nullopt},
        {R"(["http://127.0.0.1:5/","j","b","t","x"])", std::nullopt},
        {R"({"url":"http://127.0.0.1:5/","jwt":"j","boxId":"b","boxId":"c"})", std::nullopt},
        {R"({"url":"http://127.0.0.1:5/","jwt":"j"})", std::nullopt},
        {R"({"url":"http://127.0.0.1:5/","jwt":null,"boxId":"b"})", std::nullopt},
        {R"({"url":"http://127.0.0.1:5/","jwt":"j","boxId":7})", std::nullopt},
        {R"({"url":"http://127.0.0.1:5/","jwt":"j","boxId":"b","unlockTicket":1})", std::nullopt},
        {R"({"URL":"http://127.0.0.1:5/","jwt":"j","boxId":"b"})", std::nullopt},
        {R"({"url":"http://127.0.0.1:5/","jwt":"j","boxId":"b"} x)", std::nullopt},
        {"\xEF\xBB\xBF"
         R"({"url":"u","jwt":"j","boxId":"b"})",
         std::nullopt},
        {"", std::nullopt},
        {R"({"url":"http://127.0.0.1:5/","jwt":"j","bo)", std::nullopt},  // unfinished
        {"\"text\"", std::nullopt},
        {R"({"url":"http://127.0.0.1:5/","jwt":"j","boxId":"b"})" + std::string(8, '\0'),
         std::nullopt},
        {R"({"url":"http://127.0.0.1:5/","jwt":"j","boxId":"b","pid":1e400})", without},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_local_handoff(text), expected) << text;
    }
}

}  // namespace
}  // namespace korvane
