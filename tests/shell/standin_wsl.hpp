#pragma once
// The WSL of a shell test built for Windows. Under Wine a Windows program cannot see a Linux
// child's pipes or exit code, so the WSL emulator cannot serve; the stand-in wsl.exe lists the
// distributions the test adds, as the real tool does, reads the connector's hand-off from the
// home folder of each distribution's default user as the program asks, and answers every
// other call as a command that failed. A connector therefore never runs here: the tests of a
// running connector are Linux's.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/windows_text.hpp"
#include "support/wsl-emulator/messages.hpp"
#include "support/wsl_standin.hpp"

namespace korvane::testing {

class StandInWsl {
  public:
    // The fixture's folder is not needed: the stand-in keeps a System32 of its own.
    explicit StandInWsl(const TempDir& root) : homes_(root / "wsl-homes"), standin_(answers()) {}

    void add_distro(std::string_view name, std::string_view default_user = "root") {
        distros_.push_back({std::string(name), std::string(default_user)});
        standin_.answer(answers());
    }
    // Where the files of a user's home in a distribution are kept.
    std::filesystem::path home_of(std::string_view distro, std::string_view user) const {
        return homes_ / distro / user;
    }
    void remove_wsl_exe() { standin_.remove_wsl_exe(); }

    std::size_t invocations() const { return standin_.calls().size(); }
    std::vector<std::vector<std::string>> invocation_args() const {
        std::vector<std::vector<std::string>> every;
        for (auto& call : standin_.calls()) {
            every.push_back(std::move(call.args));
        }
        return every;
    }

  private:
    struct Distro {
        std::string name;
        std::string default_user;
    };

    // wsl.exe prints its listing and its own messages in UTF-16; with no distribution the
    // listing fails with the tool's own text.
    nlohmann::json answers() const {
        if (distros_.empty()) {
            return nlohmann::json::array({{{"args", {"--list", "--quiet"}},
                                           {"out", wsl_emulator::NO_DISTRIBUTIONS},
                                           {"utf16", true},
                                           {"exit", -1}}});
        }
        std::string names;
        auto every = nlohmann::json::array();
        for (const auto& distro : distros_) {
            names += distro.name + "\r\n";
            const std::string handoff = utf8(
                (home_of(distro.name, distro.default_user) / ".korvane" / "state" / "loopback.json")
                    .wstring());
            // The program's read of the hand-off, as the user WSL starts by default: in the
            // distribution named, and in the first one, WSL's default, when none is named.
            const nlohmann::json read = {"--exec", "/bin/sh",
                                         "-c",     R"(cat "$HOME/.korvane/state/$1")",
                                         "sh",     "loopback.json"};
            nlohmann::json named = {"-d", distro.name};
            named.insert(named.end(), read.begin(), read.end());
            every.push_back({{"args", named}, {"out_file", handoff}});
            if (&distro == &distros_.front()) {
                every.push_back({{"args", read}, {"out_file", handoff}});
            }
        }
        every.push_back(
            {{"args", {"--list", "--quiet"}}, {"out", names}, {"utf16", true}, {"exit", 0}});
        return every;
    }

    std::filesystem::path homes_;
    std::vector<Distro> distros_;
    WslStandIn standin_;
};

}  // namespace korvane::testing
