#include <fmt/format.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/files.hpp"
#include "support/eventually.hpp"
#include "support/host_program.hpp"
#include "support/temp_dir.hpp"

namespace korvane::testing {
namespace fs = std::filesystem;

std::string host_path(const std::filesystem::path& path) {
    // Wine's own export: the Unix path of a DOS path, allocated on the process heap.
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    static const auto unix_file_name = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_file_name == nullptr) {
        std::fprintf(stderr, "test set-up: not under Wine: no path on the host for %s\n",
                     path.string().c_str());
        std::abort();
    }
    char* converted = unix_file_name(std::filesystem::absolute(path).c_str());
    if (converted == nullptr) {
        std::fprintf(stderr, "test set-up: no host path for %s\n", path.string().c_str());
        std::abort();
    }
    std::string text = converted;
    HeapFree(GetProcessHeap(), 0, converted);
    return text;
}

void start_on_host(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> all{
        "-c",
        "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin; export PATH; " + script,
        "sh"};
    for (const std::string& arg : args) {
        const bool windows_path =
            arg.size() > 2 && arg[1] == ':' && (arg[2] == '\\' || arg[2] == '/');
        all.push_back(windows_path ? host_path(arg) : arg);
    }
    // Wine runs a Linux program it is asked to start by its DOS path.
    auto child = spawn(Command{.program = "Z:\\bin\\sh", .args = std::move(all)});
    if (!child) {
        std::fprintf(stderr, "test set-up: /bin/sh does not start: %s\n",
                     child.error().text().c_str());
        std::abort();
    }
}

namespace {

// A set-up tool that has not ended by then never will.
constexpr auto RUN_TIMEOUT = std::chrono::seconds(60);

// The exit code is written last, beside its final name and then renamed, so that a file named
// "rc" is always whole.
constexpr std::string_view RUN_SCRIPT =
    R"(base="$1"; shift; "$@" <"/dev/null" >"$base.out" 2>"$base.err"; )"
    R"(echo $? >"$base.rc.part"; mv "$base.rc.part" "$base.rc")";

}  // namespace

Result<std::string> run_on_host(Command command) {
    const TempDir files;
    const fs::path base = files / "run";
    std::vector<std::string> args{base.string(), command.program.string()};
    args.insert(args.end(), command.args.begin(), command.args.end());
    start_on_host(std::string(RUN_SCRIPT), args);
    const fs::path rc = base.string() + ".rc";
    if (!eventually([&] { return fs::exists(rc); }, RUN_TIMEOUT)) {
        return fail(fmt::format("not ended after {} s", RUN_TIMEOUT.count()));
    }
    const std::string code = read_file(rc).value_or("?");
    if (code != "0\n") {
        return fail(fmt::format("exit code {}: {}", code.substr(0, code.find('\n')),
                                read_file(base.string() + ".err").value_or("")));
    }
    return read_file(base.string() + ".out").value_or("");
}

}  // namespace korvane::testing
