#include "url/form_urlencoded.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace korvane::url {

// Found by GoogleTest through the type's namespace.
void PrintTo(const FormPair& pair, std::ostream* os) {
    *os << "{" << ::testing::PrintToString(pair.name) << ", "
        << ::testing::PrintToString(pair.value) << "}";
}

namespace {

struct FormCase {
    std::string text;
    std::vector<FormPair> pairs;
};

// A failing case, and the test list, name it by its text.
void PrintTo(const FormCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text);
}

class FormUrlencoded : public ::testing::TestWithParam<FormCase> {};

TEST_P(FormUrlencoded, GivesThePairsInOrder) {
    EXPECT_EQ(form_urlencoded_parse(GetParam().text), GetParam().pairs) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    url, FormUrlencoded,
    ::testing::Values(
        FormCase{"", {}}, FormCase{"&&&", {}},
        FormCase{"relay=wss://r&box=b1&token=t",
                 {{"relay", "wss://r"}, {"box", "b1"}, {"token", "t"}}},
        // Empty pieces are skipped; a piece without "=" has an empty value.
        FormCase{"&a&&b=&", {{"a", ""}, {"b", ""}}},
        // Only the first "=" splits.
        FormCase{"a=b=c&=v", {{"a", "b=c"}, {"", "v"}}},
        // "+" is a space, "%2B" a plus sign; escapes decode in names too.
        FormCase{"a+b=c+d&p=%2B1%20x&%61=%3d", {{"a b", "c d"}, {"p", "+1 x"}, {"a", "="}}},
        // Broken escapes stay as written.
        FormCase{"a=%zz%4&b=%", {{"a", "%zz%4"}, {"b", "%"}}},
        FormCase{"e=%C3%A9&raw=\xc3\xa9", {{"e", "\xc3\xa9"}, {"raw", "\xc3\xa9"}}},
        // Bytes that are not UTF-8 become U+FFFD, escaped or not.
        FormCase{"x=%FF&y=\xff%C3", {{"x", "\xef\xbf\xbd"}, {"y", "\xef\xbf\xbd\xef\xbf\xbd"}}},
        // Repeated names are all kept, in order.
        FormCase{"path=/a&path=/b", {{"path", "/a"}, {"path", "/b"}}},
        FormCase{"%00=%00", {{std::string(1, '\0'), std::string(1, '\0')}}}));

}  // namespace
}  // namespace korvane::url
