#pragma once
// The processes WebKit started for a program: its descendants whose names say so.

#include <cstdint>
#include <vector>

namespace korvane::testing {

enum class WebKitKind { web, network, other };

struct WebKitProcess {
    std::uint32_t pid = 0;
    WebKitKind kind = WebKitKind::other;
};

std::vector<WebKitProcess> webkit_processes_of(std::uint32_t program);
// How many of them are of the kind.
std::size_t count_of(const std::vector<WebKitProcess>& processes, WebKitKind kind);

}  // namespace korvane::testing
