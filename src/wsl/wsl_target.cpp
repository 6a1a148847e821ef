/*
 * Decides which WSL distribution and user commands run as, and caches that choice.
 * current_wsl_target first checks the process-wide slot. On a miss it lists the distributions
 * through wsl.exe, picks a target from the stored configuration and that listing, and stores it
 * with the time. clear_wsl_target_cache empties the slot, and the listing helpers walk the same
 * text line by line.
 */
#include "wsl/wsl_target.hpp"

#include <fmt/format.h>

#include <chrono>
#include <mutex>

#include "config_store/config_file.hpp"
#include "platform/clock.hpp"
#include "platform/text.hpp"
#include "wsl/wsl_bridge.hpp"
#include "wsl/wsl_output.hpp"

namespace korvane {
namespace {

// What a WSL without any distribution answers to --list; an empty listing, not a failure.
constexpr std::string_view NO_DISTRIBUTIONS_TOKEN = "WSL_E_DEFAULT_DISTRO_NOT_FOUND";

struct CachedTarget {
    WslTarget target;
    Clock::TimePoint stored;
};

// One slot for the whole process. Its lock is held only to look up, store or clear: never
// across wsl.exe or a file read, and no other lock is taken while holding it.
struct TargetCache {
    std::mutex mutex;
    std::optional<CachedTarget> slot;
};

TargetCache& cache() {
    static TargetCache instance;
    return instance;
}

// Blank configured values count as unset, so a distro of " " falls back to the automatic choice.
std::optional<std::string> trimmed_non_empty(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    const auto trimmed = trim(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

}  // namespace

Result<std::string> list_distros(Clock::Duration limit) {
    auto output = run_wsl_to_end(wsl_plain_command({"--list", "--quiet"}), limit);
    if (!output) {
        return fail(fmt::format("wsl.exe: {}", output.error()));
    }
    if (output->status.success()) {
        return decode_wsl_output(output->out);
    }
    // When standard error is empty, standard output becomes the message. The no-distribution token
    // is then searched in whichever of the two was used.
    std::string message(trim(decode_wsl_output(output->err)));
    if (message.empty()) {
        message = trim(decode_wsl_output(output->out));
    }
    if (message.find(NO_DISTRIBUTIONS_TOKEN) != std::string::npos) {
        return std::string();
    }
    return fail(fmt::format("WSL nicht bereit: {}", message));
}

std::optional<std::string_view> next_listed_name(std::string_view listing, std::size_t& pos) {
    while (pos < listing.size()) {
        // find gives npos on the last line, and min caps that at the end. pos then moves past the
        // end, and the loop stops.
        const std::size_t end = std::min(listing.find('\n', pos), listing.size());
        const auto line = trim(listing.substr(pos, end - pos));
        pos = end + 1;
        if (!line.empty()) {
            return line;
        }
    }
    return std::nullopt;
}

std::vector<std::string> listed_distro_names(std::string_view listing) {
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (auto name = next_listed_name(listing, pos)) {
        names.emplace_back(*name);
    }
    return names;
}

bool is_distro_listed(std::string_view listing, std::string_view name) {
    std::size_t pos = 0;
    while (auto listed = next_listed_name(listing, pos)) {
        if (*listed == name) {
            return true;
        }
    }
    return false;
}

WslTarget own_distro_target(const std::optional<std::string>& user) {
    // With no configured user, the Linux user carries the distribution's own name.
    return WslTarget{std::string(OWN_DISTRO_NAME), user.value_or(std::string(OWN_DISTRO_NAME)),
                     true};
}

Result<WslTarget> choose_wsl_target(std::string_view listing) {
    const auto config = load_config();
    const auto user = trimmed_non_empty(config ? config->distro_user : std::nullopt);
    const auto name = trimmed_non_empty(config ? config->distro : std::nullopt);
    if (name) {
        if (*name == OWN_DISTRO_NAME) {
            return own_distro_target(user);
        }
        // Both names are trimmed, and the comparison is exact and case-sensitive.
        if (is_distro_listed(listing, *name)) {
            return WslTarget{name, user, false};
        }
        const auto names = listed_distro_names(listing);
        // The error lists the names that exist, or "keine" when none are listed.
        return fail(fmt::format(
            "Die Distribution \"{}\" aus der Config gibt es auf diesem Rechner nicht (vorhanden: "
            "{})",
            *name,
            names.empty() ? std::string("keine") : fmt::format("{}", fmt::join(names, ", "))));
    }
    const auto names = listed_distro_names(listing);
    // Once the own distribution has been created on a machine that had none, it is the only
    // one listed; it stays the own target (its user, /opt/korvane) rather than becoming WSL's
    // default distribution with its default user.
    if (names.empty() || (names.size() == 1 && names.front() == OWN_DISTRO_NAME)) {
        return own_distro_target(user);
    }
    // No distro means WSL's default distribution; a configured user still applies to it.
    return WslTarget{std::nullopt, user, false};
}

Result<WslTarget> current_wsl_target(Clock::Duration limit) {
    {
        std::lock_guard lock(cache().mutex);
        if (const auto& slot = cache().slot) {
            // The age is cut to whole seconds. A slot stored 4.9 s ago has age 4 and is reused,
            // while one 5.0 s old is refreshed.
            const auto age =
                std::chrono::duration_cast<std::chrono::seconds>(clock().now() - slot->stored);
            if (age.count() < WSL_TARGET_CACHE_SECS) {
                return slot->target;
            }
        }
    }
    // The lock is released before wsl.exe runs. Two callers that miss at the same time therefore
    // each list the distributions, and the later store wins.
    auto listing = list_distros(limit);
    if (!listing) {
        return fail(listing.error());
    }
    auto target = choose_wsl_target(*listing);
    if (!target) {
        // A failure returns before the store, so the next call tries again.
        return target;
    }
    std::lock_guard lock(cache().mutex);
    cache().slot = CachedTarget{*target, clock().now()};
    return target;
}

void clear_wsl_target_cache() {
    std::lock_guard lock(cache().mutex);
    cache().slot.reset();
}

std::string describe_wsl_target(const WslTarget& target) {
    // No distro is shown as "WSL-Standard", and a user appends " als " and its name.
    std::string name = target.distro.value_or("WSL-Standard");
    if (target.user) {
        return fmt::format("{} als {}", name, *target.user);
    }
    return name;
}

}  // namespace korvane
