#pragma once
// What the callers did and what their handlers answered, kept for the test to read as one
// JSON document (standin_record), texts in UTF-8:
//   {"environments": [ENVIRONMENT, ...], "web_views": [WEB VIEW, ...]}
// in the order of creation; a web view's index there is the one the test plays it by. The
// record outlives the objects, so a test reads it after releasing them. Main thread only.

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace korvane::standin {

nlohmann::json& record();

// Appends `value` to the list `key` of `holder` and gives its index there.
std::size_t append(nlohmann::json& holder, const char* key, const nlohmann::json& value);

// Removes the entries of the list `list` for which `remove` holds; gives how many.
std::size_t erase_where(nlohmann::json& list,
                        const std::function<bool(const nlohmann::json&)>& remove);

// The record's texts, from the runtime's UTF-16, and back.
std::string utf8(const std::wstring& text);
std::wstring utf16(const std::string& text);

}  // namespace korvane::standin
