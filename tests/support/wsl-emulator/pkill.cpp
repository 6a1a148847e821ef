// pkill inside a distribution: signals the processes whose name (or, with -f, whole command
// line) matches an extended regular expression, like procps' pkill, but only those of the
// caller's own distribution: a process belongs to it when its initial environment holds the
// caller's WSL_DISTRO_NAME and the caller's emulator state folder (tests running side by side
// each have their own emulator, often with equally named distributions). So one
// distribution's stop request cannot reach another's processes, nor the host's, although they
// all share one process table here.
//   pkill [-SIGNAL | --signal SIGNAL] [-f] [-x] [-e] PATTERN
// Exit code 0 when a process was signalled, 1 when none matched, 2 for a usage error, 3 when it
// cannot work.
#include <dirent.h>
#include <fmt/format.h>
#include <regex.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "emulator.hpp"
#include "state.hpp"

namespace korvane::wsl_emulator {
namespace {

constexpr std::array<std::pair<std::string_view, int>, 14> SIGNALS{{
    {"HUP", SIGHUP},
    {"INT", SIGINT},
    {"QUIT", SIGQUIT},
    {"KILL", SIGKILL},
    {"USR1", SIGUSR1},
    {"USR2", SIGUSR2},
    {"PIPE", SIGPIPE},
    {"ALRM", SIGALRM},
    {"TERM", SIGTERM},
    {"CHLD", SIGCHLD},
    {"CONT", SIGCONT},
    {"STOP", SIGSTOP},
    {"TSTP", SIGTSTP},
    {"WINCH", SIGWINCH},
}};

int usage(std::string_view problem) {
    write_all(STDERR_FILENO,
              fmt::format("pkill: {}\n"
                          "Usage: pkill [-SIGNAL | --signal SIGNAL] [-f] [-x] [-e] PATTERN\n",
                          problem));
    return 2;
}

// A signal by number (9) or name (TERM, SIGTERM, term).
std::optional<int> parse_signal(std::string_view text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (!text.empty() && error == std::errc() && end == text.data() + text.size()) {
        return number >= 0 && number < NSIG ? std::optional<int>(number) : std::nullopt;
    }
    std::string upper;
    for (const char c : text) {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string_view name = upper;
    if (name.starts_with("SIG")) {
        name.remove_prefix(3);
    }
    for (const auto& [known, number_of] : SIGNALS) {
        if (known == name) {
            return number_of;
        }
    }
    return std::nullopt;
}

bool environment_holds(std::string_view environment, std::string_view entry) {
    while (!environment.empty()) {
        const std::size_t end = environment.find('\0');
        if (environment.substr(0, end) == entry) {
            return true;
        }
        if (end == std::string_view::npos) {
            break;
        }
        environment.remove_prefix(end + 1);
    }
    return false;
}

// The command line with its arguments joined by spaces, as pgrep -f sees it.
std::string joined_command_line(std::string raw) {
    while (!raw.empty() && raw.back() == '\0') {
        raw.pop_back();
    }
    for (char& c : raw) {
        if (c == '\0') {
            c = ' ';
        }
    }
    return raw;
}

class Regex {
  public:
    Regex() = default;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;
    ~Regex() {
        if (compiled_) {
            ::regfree(&regex_);
        }
    }

    // Empty when it compiled, else the reason.
    std::string compile(const std::string& pattern) {
        const int rc = ::regcomp(&regex_, pattern.c_str(), REG_EXTENDED | REG_NOSUB);
        if (rc != 0) {
            char reason[256];
            ::regerror(rc, &regex_, reason, sizeof reason);
            return reason;
        }
        compiled_ = true;
        return {};
    }

    bool matches(const std::string& text) const {
        return ::regexec(&regex_, text.c_str(), 0, nullptr, 0) == 0;
    }

  private:
    regex_t regex_{};
    bool compiled_ = false;
};

}  // namespace

int pkill_main(const std::vector<std::string>& args) {
    int signal_number = SIGTERM;
    bool full = false;
    bool exact = false;
    bool echo = false;
    std::optional<std::string> pattern;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--signal") {
            if (++i == args.size()) {
                return usage("option --signal needs a value");
            }
            const auto number = parse_signal(args[i]);
            if (!number) {
                return usage(fmt::format("unknown signal name {}", args[i]));
            }
            signal_number = *number;
        } else if (arg.size() > 1 && arg[0] == '-' && !pattern) {
            const std::string_view option = std::string_view(arg).substr(1);
            if (const auto number = parse_signal(option)) {
                signal_number = *number;
                continue;
            }
            for (const char flag : option) {
                if (flag == 'f') {
                    full = true;
                } else if (flag == 'x') {
                    exact = true;
                } else if (flag == 'e') {
                    echo = true;
                } else {
                    return usage(fmt::format("invalid option {}", arg));
                }
            }
        } else if (!pattern) {
            pattern = arg;
        } else {
            return usage("only one pattern can be provided");
        }
    }
    if (!pattern) {
        return usage("no matching criteria specified");
    }
    const char* distro = std::getenv("WSL_DISTRO_NAME");
    if (distro == nullptr || *distro == '\0') {
        write_all(STDERR_FILENO, "pkill: not inside a distribution (WSL_DISTRO_NAME is unset)\n");
        return 3;
    }
    const std::string own_entry = fmt::format("WSL_DISTRO_NAME={}", distro);
    const char* state = std::getenv(STATE_VARIABLE);
    const std::string own_state = fmt::format("{}={}", STATE_VARIABLE, state ? state : "");
    Regex regex;
    if (const std::string problem = regex.compile(exact ? "^(" + *pattern + ")$" : *pattern);
        !problem.empty()) {
        return usage(fmt::format("invalid pattern: {}", problem));
    }

    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        write_all(STDERR_FILENO, "pkill: cannot read /proc\n");
        return 3;
    }
    const pid_t self = ::getpid();
    bool signalled = false;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string_view name = entry->d_name;
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (error != std::errc() || end != name.data() + name.size() || pid == self) {
            continue;
        }
        const std::filesystem::path dir = std::filesystem::path("/proc") / name;
        const auto environment = read_whole(dir / "environ");
        if (!environment || !environment_holds(*environment, own_entry) ||
            !environment_holds(*environment, own_state)) {
            continue;
        }
        std::string comm = read_whole(dir / "comm").value_or("");
        if (comm.ends_with('\n')) {
            comm.pop_back();
        }
        std::string subject = comm;
        if (full) {
            subject = joined_command_line(read_whole(dir / "cmdline").value_or(""));
            if (subject.empty()) {
                subject = comm;
            }
        }
        if (!regex.matches(subject)) {
            continue;
        }
        if (::kill(pid, signal_number) == 0) {
            signalled = true;
            if (echo) {
                write_all(STDOUT_FILENO, fmt::format("{} killed (pid {})\n", comm, pid));
            }
        }
    }
    ::closedir(proc);
    return signalled ? 0 : 1;
}

}  // namespace korvane::wsl_emulator
