#pragma once
// The permission table: which window, showing which page, may call which operation of the
// framework or of a plugin. Operations are named "namespace:operation" ("window:hide",
// "dialog:message"); a bare name ("get_status") is a command of the program.
//
// The rule: an operation runs only when an entry for it matches the calling window's label and
// the page (local content for a local entry, a URL matching the pattern for a remote one).
// A program command from local content goes to the program's command handler without a look at
// the table; from a remote page it is checked like an operation, and since no entry names a
// program command it is refused. Refusals read "Command NAME not allowed by ACL".

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/page_origin.hpp"
#include "framework/url_pattern.hpp"
#include "platform/result.hpp"

namespace korvane::framework {

struct PermissionEntry {
    std::string window;                // glob over window labels
    std::optional<UrlPattern> remote;  // none: local content only
};

// A set as the configuration writes it: these windows, showing these pages, may call these
// operations.
struct PermissionSet {
    std::string identifier;
    std::vector<std::string> windows;
    bool local = true;
    std::vector<UrlPattern> remote;
    std::vector<std::string> operations;
};

class PermissionTable {
  public:
    void add(const PermissionSet& set);

    bool allows(std::string_view operation, std::string_view window,
                const PageOrigin& origin) const;
    // Whether any entry of an operation in `name_space` ("dialog") names the window.
    bool grants_any_in(std::string_view name_space, std::string_view window) const;

    const std::map<std::string, std::vector<PermissionEntry>, std::less<>>& entries() const {
        return entries_;
    }

  private:
    std::map<std::string, std::vector<PermissionEntry>, std::less<>> entries_;
};

// The program's own commands have no namespace.
bool is_program_command(std::string_view name);

std::string not_allowed_text(std::string_view name);
std::string not_found_text(std::string_view name);

// The decision for a call of `name` from `window` at `origin`: nothing when it may go on (to
// the command handler or to the operation), otherwise the refusal's text.
Result<void> check_call(const PermissionTable& table, std::string_view name,
                        std::string_view window, const PageOrigin& origin);

}  // namespace korvane::framework
