#pragma once
// A Windows test's wsl.exe: the stand-in program (tests/support/wsl-standin) put into a fake
// SystemRoot's System32, with the answers the test gives it and the calls it got.

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/executable.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korvane::testing {

struct StandInCall {
    std::vector<std::string> args;
    std::string stdin_text;
};

class WslStandIn {
  public:
    // `answers`: the table of tests/support/wsl-standin/main.cpp.
    explicit WslStandIn(const nlohmann::json& answers) {
        std::filesystem::create_directories(system32());
        std::filesystem::copy_file(current_executable().value().parent_path() / "wsl_standin.exe",
                                   system32() / "wsl.exe");
        answer(answers);
        env_.set("SystemRoot", root_.path().string());
    }

    // From the next call on.
    void answer(const nlohmann::json& answers) {
        write_text(system32() / "standin.json", nlohmann::json{{"answers", answers}}.dump());
    }

    // A Windows without WSL.
    void remove_wsl_exe() { std::filesystem::remove(system32() / "wsl.exe"); }

    std::vector<StandInCall> calls() const {
        std::vector<StandInCall> calls;
        std::error_code none;
        if (!std::filesystem::exists(system32() / "calls.jsonl", none)) {
            return calls;
        }
        std::istringstream lines(read_text(system32() / "calls.jsonl"));
        for (std::string line; std::getline(lines, line);) {
            const auto call = nlohmann::json::parse(line);
            calls.push_back({call["args"].get<std::vector<std::string>>(), call["stdin"]});
        }
        return calls;
    }

  private:
    std::filesystem::path system32() const { return root_ / "System32"; }

    TempDir root_;
    ScopedEnv env_;
};

}  // namespace korvane::testing
