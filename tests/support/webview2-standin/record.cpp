#include "record.hpp"

#include "support/windows_text.hpp"

namespace korvane::standin {

nlohmann::json& record() {
    // A function-local static, made on first use with both top-level lists empty and kept for the
    // rest of the run.
    static nlohmann::json document = {{"environments", nlohmann::json::array()},
                                      {"web_views", nlohmann::json::array()}};
    return document;
}

std::size_t append(nlohmann::json& holder, const char* key, const nlohmann::json& value) {
    auto& list = holder[key];
    // operator[] inserts null for a missing key, so the list is made on the first append.
    if (list.is_null()) {
        list = nlohmann::json::array();
    }
    list.push_back(value);
    // Index of the new entry (0 for the first), which callers keep so they can update that entry
    // later.
    return list.size() - 1;
}

std::size_t erase_where(nlohmann::json& list,
                        const std::function<bool(const nlohmann::json&)>& remove) {
    // A missing (null) list has nothing to remove.
    if (!list.is_array()) {
        return 0;
    }
    // Rebuilt from the kept entries; the count removed is the difference in sizes.
    auto kept = nlohmann::json::array();
    for (const auto& entry : list) {
        if (!remove(entry)) {
            kept.push_back(entry);
        }
    }
    const std::size_t removed = list.size() - kept.size();
    list = std::move(kept);
    return removed;
}

std::string utf8(const std::wstring& text) {
    return testing::utf8(text);
}

std::wstring utf16(const std::string& text) {
    return testing::utf16(text);
}

}  // namespace korvane::standin
