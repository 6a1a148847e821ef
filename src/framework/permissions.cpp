#include "framework/permissions.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace korvane::framework {

void PermissionTable::add(const PermissionSet& set) {
    for (const std::string& operation : set.operations) {
        auto& list = entries_[operation];
        for (const std::string& window : set.windows) {
            if (set.local) {
                list.push_back({window, std::nullopt});
            }
            for (const UrlPattern& pattern : set.remote) {
                list.push_back({window, pattern});
            }
        }
    }
}

bool PermissionTable::allows(std::string_view operation, std::string_view window,
                             const PageOrigin& origin) const {
    const auto found = entries_.find(operation);
    if (found == entries_.end()) {
        return false;
    }
    return std::ranges::any_of(found->second, [&](const PermissionEntry& entry) {
        if (!glob_match(entry.window, window)) {
            return false;
        }
        if (!entry.remote) {
            return origin.local;
        }
        return !origin.local && origin.url && entry.remote->matches(*origin.url);
    });
}

bool PermissionTable::grants_any_in(std::string_view name_space, std::string_view window) const {
    return std::ranges::any_of(entries_, [&](const auto& item) {
        const std::string_view operation = item.first;
        return operation.size() > name_space.size() && operation.starts_with(name_space) &&
               operation[name_space.size()] == ':' &&
               std::ranges::any_of(item.second, [&](const PermissionEntry& entry) {
                   return glob_match(entry.window, window);
               });
    });
}

bool is_program_command(std::string_view name) {
    return name.find(':') == std::string_view::npos;
}

std::string not_allowed_text(std::string_view name) {
    return fmt::format("Command {} not allowed by ACL", name);
}

std::string not_found_text(std::string_view name) {
    return fmt::format("Command {} not found", name);
}

Result<void> check_call(const PermissionTable& table, std::string_view name,
                        std::string_view window, const PageOrigin& origin) {
    if (is_program_command(name) && origin.local) {
        return {};
    }
    if (!table.allows(name, window, origin)) {
        return fail(not_allowed_text(name));
    }
    return {};
}

}  // namespace korvane::framework
