// A stand-in for wsl.exe in the Windows tests: answers from a table, records every call.
//
// The table is standin.json beside the program: {"answers": [ANSWER, ...]}, where an answer is
// {"args": [...]} (the call's first arguments) with "out" and "err" (texts, UTF-8, or UTF-16
// little-endian as wsl.exe prints its own messages when "utf16" is true), "exit" (the exit
// code), "stdin" (true: read standard input to its end and record it), "hang" (true: wait
// until ended) and "out_file" (a file whose content at the time of the call is "out"; a missing
// one fails as cat does). The first answer whose arguments begin the call's is taken; none: exit
// code 1. Each call appends {"args": [...], "stdin": "..."} as one line to calls.jsonl beside it.

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/windows_text.hpp"

namespace {

using korvane::testing::utf16;

void write(DWORD which, const std::string& text, bool as_utf16) {
    DWORD written = 0;
    if (as_utf16) {
        const std::wstring wide = utf16(text);
        WriteFile(GetStdHandle(which), wide.data(), static_cast<DWORD>(wide.size() * 2), &written,
                  nullptr);
    } else {
        WriteFile(GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &written,
                  nullptr);
    }
}

std::string read_all(HANDLE input) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    return text;
}

int answer_call() {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    const std::wstring folder = self.substr(0, self.find_last_of(L'\\') + 1);

    const std::vector<std::string> args = korvane::testing::program_arguments();

    std::ifstream table_file(std::filesystem::path(folder + L"standin.json"));
    const auto table = nlohmann::json::parse(table_file, nullptr, false);
    nlohmann::json answer = {{"err", "wsl-standin: keine Antwort"}, {"exit", 1}};
    for (const auto& candidate : table.value("answers", nlohmann::json::array())) {
        const auto prefix = candidate.value("args", std::vector<std::string>());
        if (prefix.size() <= args.size() &&
            std::equal(prefix.begin(), prefix.end(), args.begin())) {
            answer = candidate;
            break;
        }
    }
    const std::string input =
        answer.value("stdin", false) ? read_all(GetStdHandle(STD_INPUT_HANDLE)) : std::string();
    {
        std::ofstream calls(std::filesystem::path(folder + L"calls.jsonl"),
                            std::ios::app | std::ios::binary);
        calls << nlohmann::json{{"args", args}, {"stdin", input}}.dump() << "\n";
    }
    if (answer.contains("out_file")) {
        const std::filesystem::path file(utf16(answer["out_file"].get<std::string>()));
        std::ifstream content(file, std::ios::binary);
        if (content) {
            answer["out"] = std::string(std::istreambuf_iterator<char>(content), {});
        } else {
            answer["err"] = "cat: " + korvane::testing::utf8(file.filename().wstring()) +
                            ": No such file or directory\n";
            answer["exit"] = 1;
        }
    }
    const bool as_utf16 = answer.value("utf16", false);
    write(STD_OUTPUT_HANDLE, answer.value("out", ""), as_utf16);
    write(STD_ERROR_HANDLE, answer.value("err", ""), as_utf16);
    if (answer.value("hang", false)) {
        Sleep(INFINITE);
    }
    return answer.value("exit", 0);
}

}  // namespace

int main() {
    // A table of the wrong form is the test's mistake: said, and the call fails.
    try {
        return answer_call();
    } catch (const std::exception& error) {
        write(STD_ERROR_HANDLE, std::string("wsl-standin: ") + error.what() + "\n", false);
        return 1;
    }
}
