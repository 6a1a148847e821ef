#include "shell/handoff.hpp"

#include <array>

#include "config_store/string_record.hpp"
#include "wsl/wsl_bridge.hpp"
#include "wsl/wsl_target.hpp"

namespace korvane {
namespace {

constexpr std::array<std::string_view, 4> KEYS = {"url", "jwt", "boxId", "unlockTicket"};

// The file name travels as $1, never inside the script text.
constexpr std::string_view READ_HANDOFF_SCRIPT = R"(cat "$HOME/.korvane/state/$1")";

}  // namespace

std::optional<LocalHandoff> parse_local_handoff(std::string_view text) {
    auto fields = read_string_record(text, KEYS);
    if (!fields) {
        return std::nullopt;
    }
    using State = RecordField::State;
    for (std::size_t i = 0; i < 3; ++i) {
        if ((*fields)[i].state != State::text) {
            return std::nullopt;
        }
    }
    LocalHandoff handoff{std::move((*fields)[0].value), std::move((*fields)[1].value),
                         std::move((*fields)[2].value), std::nullopt};
    if ((*fields)[3].state == State::text) {
        handoff.unlock_ticket = std::move((*fields)[3].value);
    }
    return handoff;
}

std::optional<LocalHandoff> read_local_handoff() {
    const auto target = current_wsl_target();
    if (!target) {
        return std::nullopt;
    }
    const auto text =
        run_in_wsl(*target, std::nullopt,
                   {"/bin/sh", "-c", std::string(READ_HANDOFF_SCRIPT), "sh", "loopback.json"});
    if (!text) {
        return std::nullopt;
    }
    return parse_local_handoff(*text);
}

}  // namespace korvane
