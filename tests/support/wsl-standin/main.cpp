// A stand-in for wsl.exe in the Windows tests: answers from a table, records every call.
//
// The table is standin.json beside the program: {"answers": [ANSWER, ...]}, where an answer is
// {"args": [...]} (the call's first arguments) with "out" and "err" (texts, UTF-8, or UTF-16
// little-endian as wsl.exe prints its own messages when "utf16" is true), "exit" (the exit
// code), "stdin" (true: read standard input to its end and record it) and "hang" (true: wait
// until ended). The first answer whose arguments begin the call's is taken; none: exit code 1.
// Each call appends {"args": [...], "stdin": "..."} as one line to calls.jsonl beside it.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
    std::string out(text.size() * 3, '\0');
    out.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

std::wstring utf16(const std::string& text) {
    std::wstring out(text.size(), L'\0');
    out.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            static_cast<int>(out.size()))));
    return out;
}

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

}  // namespace

int wmain() {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    const std::wstring folder = self.substr(0, self.find_last_of(L'\\') + 1);

    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        args.push_back(utf8(argv[i]));
    }
    LocalFree(argv);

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
    const bool as_utf16 = answer.value("utf16", false);
    write(STD_OUTPUT_HANDLE, answer.value("out", ""), as_utf16);
    write(STD_ERROR_HANDLE, answer.value("err", ""), as_utf16);
    if (answer.value("hang", false)) {
        Sleep(INFINITE);
    }
    return answer.value("exit", 0);
}
