#include "platform/audio_process_table.hpp"

#include <charconv>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace korvane {
namespace {

bool read_id(std::string_view text, std::uint32_t& id) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    return error == std::errc() && end == text.data() + text.size();
}

// The parent id from "PID (COMM) STATE PPID ...". COMM may hold spaces and parentheses, so the
// fields are counted from the last ")".
bool parent_of(std::string_view stat, std::uint32_t& parent) {
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos) {
        return false;
    }
    std::string_view rest = stat.substr(close + 1);  // " STATE PPID ..."
    if (rest.size() < 3 || rest[0] != ' ' || rest[2] != ' ') {
        return false;
    }
    rest.remove_prefix(3);
    return read_id(rest.substr(0, rest.find(' ')), parent);
}

}  // namespace

// Each process's /proc/PID/stat.
ParentTable SystemProcessTable::parents() {
    ParentTable table;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::uint32_t pid = 0;
        std::uint32_t parent = 0;
        if (!read_id(entry.path().filename().native(), pid)) {
            continue;
        }
        const auto stat = read_file(entry.path() / "stat");
        if (stat && parent_of(*stat, parent)) {
            table.emplace(pid, parent);
        }
    }
    return table;
}

std::uint32_t own_process_id() {
    std::error_code error;
    std::uint32_t pid = 0;
    // /proc/self is a link named by the reading process's id.
    read_id(std::filesystem::read_symlink("/proc/self", error).native(), pid);
    return pid;
}

}  // namespace korvane
