#include "shell/audio_session_naming.hpp"

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <optional>
#include <unordered_set>

#include "config/identity.hpp"
#include "config_store/connector_log.hpp"
#include "platform/audio_session_factory.hpp"
#include "platform/clock.hpp"
#include "platform/executable.hpp"

namespace korvane {
namespace {

// True when the process reaches `own_pid` within AUDIO_ANCESTRY_MAX_STEPS parent links. The
// bound also ends the walk in a cycle of links, which a reused process id can make.
bool descends_from(std::uint32_t pid, std::uint32_t own_pid, const ParentTable& parents) {
    std::uint32_t current = pid;
    for (int step = 0; step < AUDIO_ANCESTRY_MAX_STEPS; ++step) {
        const auto link = parents.find(current);
        if (link == parents.end() || link->second == 0 || link->second == current) {
            return false;
        }
        if (link->second == own_pid) {
            return true;
        }
        current = link->second;
    }
    return false;
}

}  // namespace

void AudioSessionNamer::round() {
    // The process table is read only when there is a session to place: most rounds find none,
    // and reading every process's parent every few seconds is the loop's main cost.
    std::optional<ParentTable> parents;
    std::unordered_set<std::uint32_t> descendants;
    unsigned count = 0;
    Result<void> outcome;
    auto listed = sessions_.list();
    if (!listed) {
        outcome = fail(std::move(listed.error()));
    }
    for (const AudioSession& session : listed ? *listed : std::vector<AudioSession>{}) {
        if (!session.process_id || *session.process_id == 0 || *session.process_id == own_pid_) {
            continue;
        }
        const std::uint32_t pid = *session.process_id;
        if (!descendants.contains(pid)) {
            if (!parents) {
                parents = processes_.parents();
            }
            if (!descends_from(pid, own_pid_, *parents)) {
                continue;
            }
            descendants.insert(pid);
        }
        ++count;
        if (const auto name = sessions_.display_name(session); name && *name == PRODUCT_NAME) {
            continue;
        }
        if (auto named = sessions_.set_display_name(session, PRODUCT_NAME); !named) {
            outcome = std::move(named);
            break;
        }
        if (icon_) {
            (void)sessions_.set_icon_path(session, *icon_);  // the old icon is no harm
        }
    }

    if (outcome && count > highest_count_logged_) {
        log_line(fmt::format("[audio] {} WebView-Audio-Sitzung(en) im Mixer als {} benannt", count,
                             PRODUCT_NAME));
        highest_count_logged_ = count;
    } else if (!outcome && !failure_reported_) {
        log_line(fmt::format("[audio] Mixer-Name nicht gesetzt: {}", outcome.error()));
        failure_reported_ = true;
    }
}

void audio_session_name_loop(const std::stop_token& ending) {
    SystemProcessTable processes;
    const std::unique_ptr<AudioSessions> sessions = make_audio_sessions(PRODUCT_NAME);
    auto executable = current_executable();
    AudioSessionNamer namer(processes, *sessions, own_process_id(),
                            executable ? std::optional(*executable) : std::nullopt);
    do {
        namer.round();
    } while (clock().sleep_for(std::chrono::seconds(AUDIO_SESSION_PERIOD_SECS), ending));
}

}  // namespace korvane
