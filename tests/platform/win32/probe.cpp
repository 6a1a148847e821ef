// A Windows program for the platform tests: probe MODE ARGS... does one thing a test looks at.
//   out TEXT / err TEXT   writes TEXT to standard output / standard error
//   both OUT ERR CODE     writes OUT and ERR, then exits with CODE
//   big BYTES             writes BYTES bytes to standard error, then as many to standard output
//   utf16 TEXT            writes TEXT as UTF-16 little-endian, as wsl.exe does
//   echo                  copies standard input to standard output
//   stdin                 "end" when standard input ends at once, "none" without one
//   args                  each argument after the mode, as the system splits the command line
//   console               "window" when the process has a console window, else "none"
//   hang                  writes "started", then waits until it is ended

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>
#include <vector>

namespace {

void write(DWORD which, const void* data, std::size_t size) {
    DWORD written = 0;
    WriteFile(GetStdHandle(which), data, static_cast<DWORD>(size), &written, nullptr);
}

void write(DWORD which, const std::string& text) {
    write(which, text.data(), text.size());
}

std::string utf8(const std::wstring& text) {
    std::string out(text.size() * 3, '\0');
    out.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

}  // namespace

int wmain() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        args.push_back(utf8(argv[i]));
    }
    const std::string mode = args.empty() ? "" : args[0];
    const auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    if (mode == "out") {
        write(STD_OUTPUT_HANDLE, arg(1));
    } else if (mode == "err") {
        write(STD_ERROR_HANDLE, arg(1));
    } else if (mode == "both") {
        write(STD_OUTPUT_HANDLE, arg(1));
        write(STD_ERROR_HANDLE, arg(2));
        return std::stoi(arg(3));
    } else if (mode == "big") {
        const std::string bytes(std::stoul(arg(1)), 'x');
        write(STD_ERROR_HANDLE, bytes);
        write(STD_OUTPUT_HANDLE, bytes);
    } else if (mode == "utf16") {
        std::wstring text(argv[2]);
        write(STD_OUTPUT_HANDLE, text.data(), text.size() * sizeof(wchar_t));
    } else if (mode == "echo") {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) &&
               got > 0) {
            write(STD_OUTPUT_HANDLE, buffer, got);
        }
    } else if (mode == "stdin") {
        const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        char byte = 0;
        DWORD got = 0;
        if (input == nullptr || input == INVALID_HANDLE_VALUE) {
            write(STD_OUTPUT_HANDLE, "none");
        } else if (ReadFile(input, &byte, 1, &got, nullptr) && got == 0) {
            write(STD_OUTPUT_HANDLE, "end");
        } else {
            write(STD_OUTPUT_HANDLE, "data");
        }
    } else if (mode == "args") {
        for (std::size_t i = 1; i < args.size(); ++i) {
            write(STD_OUTPUT_HANDLE, args[i] + "\n");
        }
    } else if (mode == "console") {
        write(STD_OUTPUT_HANDLE, GetConsoleWindow() != nullptr ? "window" : "none");
    } else if (mode == "hang") {
        write(STD_OUTPUT_HANDLE, "started");
        Sleep(INFINITE);
    } else {
        write(STD_ERROR_HANDLE, "probe: unknown mode\n");
        return 2;
    }
    LocalFree(argv);
    return 0;
}
