/*
 * Finds the WebKit helper processes below a program. It takes one snapshot of the system's parent
 * table and keeps each pid whose chain of parents reaches the program. It then sorts each kept pid
 * by its /proc comm name, and count_of tallies one kind.
 */
#include "support/webkit_processes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "platform/audio_process_table.hpp"

namespace korvane::testing {
namespace {

// Reads the first line of /proc/PID/comm. A process that has already ended gives an empty name,
// which matches no prefix below.
std::string name_of(std::uint32_t pid) {
    std::ifstream comm(fmt::format("/proc/{}/comm", pid));
    std::string name;
    std::getline(comm, name);
    return name;
}

// Follows parent links upward from pid until the chain leaves the table. The ancestor itself is
// never its own descendant.
bool descends_from(std::uint32_t pid, std::uint32_t ancestor, const ParentTable& parents) {
    for (auto up = parents.find(pid); up != parents.end(); up = parents.find(up->second)) {
        if (up->second == ancestor) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<WebKitProcess> webkit_processes_of(std::uint32_t program) {
    const ParentTable parents = SystemProcessTable().parents();
    std::vector<WebKitProcess> found;
    for (const auto& [pid, parent] : parents) {
        if (!descends_from(pid, program, parents)) {
            continue;
        }
        // Names are cut to 15 characters: WebKitWebProces, WebKitNetworkPr.
        const std::string name = name_of(pid);
        // The two specific prefixes are tested before the generic WebKit one, so only other WebKit
        // names fall into other.
        if (name.starts_with("WebKitWebProc")) {
            found.push_back({pid, WebKitKind::web});
        } else if (name.starts_with("WebKitNetworkPr")) {
            found.push_back({pid, WebKitKind::network});
        } else if (name.starts_with("WebKit")) {
            found.push_back({pid, WebKitKind::other});
        }
    }
    return found;
}

std::size_t count_of(const std::vector<WebKitProcess>& processes, WebKitKind kind) {
    return static_cast<std::size_t>(
        std::count_if(processes.begin(), processes.end(),
                      [kind](const WebKitProcess& process) { return process.kind == kind; }));
}

}  // namespace korvane::testing
