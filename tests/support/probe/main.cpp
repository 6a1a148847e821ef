// A program for the process tests: platform_probe MODE ARGS... does one thing a test looks at.
//   out TEXT / err TEXT   writes TEXT to standard output / standard error
//   both OUT ERR CODE     writes OUT and ERR, then exits with CODE
//   big BYTES             writes BYTES bytes to standard error, then as many to standard output
//   echo [ERR]            copies standard input to standard output, then writes ERR to
//                         standard error
//   stdin                 "end" when standard input ends at once, "data" when it holds
//                         something, "none" without one
//   args                  each argument after the mode, one a line, as the system gave them
//   hang                  writes "started", then waits until it is ended
//   hang-with-child       the same, but first starts a copy of itself in mode
//                         "later 10 late", which holds the same standard streams
//   later SECONDS TEXT    waits SECONDS, then writes TEXT to standard output
// On Windows also:
//   utf16 TEXT            writes TEXT as UTF-16 little-endian, as wsl.exe does
//   console               "window" when the process has a console window, else "none"

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "support/windows_text.hpp"
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
enum Stream : DWORD { STANDARD_OUTPUT = STD_OUTPUT_HANDLE, STANDARD_ERROR = STD_ERROR_HANDLE };

void write(Stream stream, std::string_view bytes) {
    DWORD written = 0;
    while (!bytes.empty() && WriteFile(GetStdHandle(stream), bytes.data(),
                                       static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        bytes.remove_prefix(written);
    }
}

// What standard input holds next: the bytes read, 0 at its end, -1 without one.
long read_input(char* buffer, std::size_t size) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        return -1;
    }
    DWORD got = 0;
    if (!ReadFile(input, buffer, static_cast<DWORD>(size), &got, nullptr)) {
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return static_cast<long>(got);
}
#else
enum Stream { STANDARD_OUTPUT = STDOUT_FILENO, STANDARD_ERROR = STDERR_FILENO };

void write(Stream stream, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(stream, bytes.data(), bytes.size());
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

long read_input(char* buffer, std::size_t size) {
    return ::read(STDIN_FILENO, buffer, size);
}
#endif

// A copy of this program with this one's standard streams, in mode ARGS.
void start_copy(const std::vector<std::string>& args) {
#ifdef _WIN32
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    std::wstring line = L"\"" + self + L"\"";
    for (const std::string& arg : args) {
        line += L" " + korvane::testing::utf16(arg);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &started)) {
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
#else
    if (::fork() == 0) {
        std::vector<std::string> storage{"platform_probe"};
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        argv.reserve(storage.size() + 1);
        for (std::string& arg : storage) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
#endif
}

}  // namespace

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
    const std::vector<std::string> args = korvane::testing::program_arguments();
#else
    const std::vector<std::string> args(argv + 1, argv + argc);
#endif
    const std::string mode = args.empty() ? "" : args[0];
    const auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    if (mode == "out") {
        write(STANDARD_OUTPUT, arg(1));
    } else if (mode == "err") {
        write(STANDARD_ERROR, arg(1));
    } else if (mode == "both") {
        write(STANDARD_OUTPUT, arg(1));
        write(STANDARD_ERROR, arg(2));
        return std::stoi(arg(3));
    } else if (mode == "big") {
        const std::string bytes(std::stoul(arg(1)), 'x');
        write(STANDARD_ERROR, bytes);
        write(STANDARD_OUTPUT, bytes);
    } else if (mode == "echo") {
        char buffer[4096];
        for (long got = 0; (got = read_input(buffer, sizeof buffer)) > 0;) {
            write(STANDARD_OUTPUT, std::string_view(buffer, static_cast<std::size_t>(got)));
        }
        write(STANDARD_ERROR, arg(1));
    } else if (mode == "stdin") {
        char byte = 0;
        const long got = read_input(&byte, 1);
        write(STANDARD_OUTPUT, got < 0 ? "none" : got == 0 ? "end" : "data");
    } else if (mode == "args") {
        for (std::size_t i = 1; i < args.size(); ++i) {
            write(STANDARD_OUTPUT, args[i] + "\n");
        }
    } else if (mode == "hang" || mode == "hang-with-child") {
        if (mode == "hang-with-child") {
            start_copy({"later", "10", "late"});
        }
        write(STANDARD_OUTPUT, "started");
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    } else if (mode == "later") {
        std::this_thread::sleep_for(std::chrono::seconds(std::stoi(arg(1))));
        write(STANDARD_OUTPUT, arg(2));
#ifdef _WIN32
    } else if (mode == "utf16") {
        const std::wstring text = korvane::testing::utf16(arg(1));
        write(STANDARD_OUTPUT, std::string_view(reinterpret_cast<const char*>(text.data()),
                                                text.size() * sizeof(wchar_t)));
    } else if (mode == "console") {
        write(STANDARD_OUTPUT, GetConsoleWindow() != nullptr ? "window" : "none");
#endif
    } else {
        write(STANDARD_ERROR, "probe: unknown mode\n");
        return 2;
    }
    return 0;
}
