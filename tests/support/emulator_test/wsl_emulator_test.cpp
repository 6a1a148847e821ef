// The WSL emulator, driven as the program drives the real tool: through
// SystemRoot/System32/wsl.exe, with real processes, files and mount namespaces.
#include "support/wsl_emulator.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/process.hpp"
#include "platform/text.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"
#include "support/wsl-emulator/messages.hpp"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

using namespace wsl_emulator;  // the tool's texts: NO_DISTRIBUTIONS, DISTRO_NOT_FOUND, ...

// ASCII text as UTF-16 little-endian bytes, written out by hand rather than by the emulator's
// own encoder.
std::string u16(std::string_view ascii) {
    std::string out;
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

Output run(const WslEmulator& emulator, std::vector<std::string> args) {
    auto output = run_to_end(Command{.program = emulator.wsl_exe(), .args = std::move(args)});
    if (!output) {
        ADD_FAILURE() << "wsl.exe did not start: " << output.error().text();
        return Output{ExitStatus::exited(999), "", ""};
    }
    return *output;
}

std::vector<std::string> in_distro(std::string_view distro, std::vector<std::string> command) {
    std::vector<std::string> args{"-d", std::string(distro), "--exec"};
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

// A process that is killed when the test leaves, however it leaves.
struct Running {
    Child child;
    explicit Running(Child started) : child(std::move(started)) {}
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    ~Running() {
        (void)child.terminate(1);
        (void)child.wait();
    }
    bool still_running() {
        auto status = child.try_wait();
        return status && !status->has_value();
    }
};

Running start(Command command) {
    command.output = Stdio::null();
    command.error = Stdio::null();
    const auto program = command.program;
    auto child = spawn(std::move(command));
    if (!child) {
        ADD_FAILURE() << "could not start " << program << ": " << child.error().text();
        std::abort();
    }
    return Running(std::move(*child));
}

std::string read_to_end(FileHandle& handle) {
    std::string text;
    char buffer[4096];
    for (auto got = handle.read_some(buffer); got && *got > 0; got = handle.read_some(buffer)) {
        text.append(buffer, *got);
    }
    return text;
}

// ---- listing --------------------------------------------------------------------------------

struct ListingCase {
    std::vector<std::string> distros;
    std::uint32_t exit_code;
    std::string out;
};

TEST(WslEmulatorListing, NamesAreUtf16WithCrLfAndTheRealToolsAnswerWithoutAny) {
    const std::vector<ListingCase> cases{
        {{}, 255, u16(NO_DISTRIBUTIONS)},
        {{"Ubuntu"}, 0, u16("Ubuntu\r\n")},
        // the first is the default; U+00E9 is one code unit, U+1F600 a surrogate pair
        {{"korvane", "Box-\xC3\xA9\xF0\x9F\x98\x80"},
         0,
         u16("korvane\r\nBox-") + std::string("\xE9\x00\x3D\xD8\x00\xDE", 6) + u16("\r\n")},
    };
    for (const auto& listing_args :
         std::vector<std::vector<std::string>>{{"--list", "--quiet"}, {"-l", "-q"}}) {
        for (const ListingCase& c : cases) {
            TempDir dir;
            WslEmulator emulator(dir);
            for (const std::string& name : c.distros) {
                emulator.add_distro(name);
            }
            const Output output = run(emulator, listing_args);
            SCOPED_TRACE(fmt::format("{} distributions, {}", c.distros.size(), listing_args[0]));
            EXPECT_EQ(output.status, ExitStatus::exited(c.exit_code));
            EXPECT_EQ(output.out, c.out);
            EXPECT_EQ(output.err, "");
            EXPECT_EQ(emulator.listed(), c.distros);
        }
    }
}

struct FaultCase {
    const char* name;
    std::function<void(WslEmulator&)> set;
    std::uint32_t exit_code;
    std::string out;
    std::string err;
};

TEST(WslEmulatorListing, FaultKnobs) {
    const std::vector<FaultCase> cases{
        {"message on stderr",
         [](WslEmulator& e) { e.fail_listing_on_stderr("Zugriff verweigert\nZeile zwei"); }, 255,
         "", u16("Zugriff verweigert\r\nZeile zwei\r\n")},
        {"message on stdout", [](WslEmulator& e) { e.fail_listing_on_stdout("Dienst weg\r\n"); },
         255, u16("Dienst weg\r\n"), ""},
        {"raw bytes", [](WslEmulator& e) { e.list_bytes(std::string("\xFF\xFEU\0\n\xD8", 6)); }, 0,
         std::string("\xFF\xFEU\0\n\xD8", 6), ""},
        {"raw bytes win over messages",
         [](WslEmulator& e) {
             e.fail_listing_on_stderr("nicht gezeigt");
             e.list_bytes("odd");
         },
         0, "odd", ""},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WslEmulator emulator(dir);
        emulator.add_distro("Ubuntu");
        c.set(emulator);
        const Output output = run(emulator, {"--list", "--quiet"});
        EXPECT_EQ(output.status, ExitStatus::exited(c.exit_code));
        EXPECT_EQ(output.out, c.out);
        EXPECT_EQ(output.err, c.err);

        emulator.clear_faults();
        EXPECT_EQ(run(emulator, {"-l", "-q"}).out, u16("Ubuntu\r\n"));
    }
}

TEST(WslEmulatorListing, HangingListingRunsUntilKilled) {
    TempDir dir;
    WslEmulator emulator(dir);
    emulator.add_distro("Ubuntu");
    emulator.hang_listing();
    Running listing = start(Command{.program = emulator.wsl_exe(), .args = {"-l", "-q"}});
    ASSERT_TRUE(eventually([&] { return emulator.invocations() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(listing.still_running());
    ASSERT_TRUE(listing.child.terminate(1));
    const auto status = listing.child.wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->signal(), SIGKILL);
}

// ---- the gate -------------------------------------------------------------------------------

TEST(WslEmulatorGate, HoldsOnlyTheRunsThatNameItsTextUntilReleased) {
    TempDir dir;
    WslEmulator emulator(dir);
    emulator.add_distro("box");
    const fs::path made = emulator.distro_root("box") / "opt" / "made";
    emulator.hold_runs_with("touch /opt/made");
    Running held = start(
        Command{.program = emulator.wsl_exe(), .args = in_distro("box", {"touch", "/opt/made"})});
    ASSERT_TRUE(eventually([&] { return emulator.invocations() == 1; }));
    // Another run goes through meanwhile; the held one has done nothing yet.
    EXPECT_EQ(run(emulator, in_distro("box", {"touch", "/opt/other"})).status,
              ExitStatus::exited(0));
    EXPECT_TRUE(held.still_running());
    EXPECT_FALSE(fs::exists(made));

    emulator.release_gate();
    const auto status = held.child.wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->success());
    EXPECT_TRUE(fs::exists(made));
}

// ---- running a program --------------------------------------------------------------------

struct UserCase {
    std::vector<std::string> options;
    std::string user;
    std::string home;
};

TEST(WslEmulatorExec, RunsAsTheChosenUserWithItsHomeAndKeepsStreamsAndExitCode) {
    const std::vector<UserCase> cases{
        {{"-d", "korvane-box"}, "korvane", "/home/korvane"},
        {{}, "korvane", "/home/korvane"},                     // the default distribution
        {{"-d", "KORVANE-BOX"}, "korvane", "/home/korvane"},  // names ignore case
        {{"-d", "korvane-box", "-u", "root"}, "root", "/root"},
        {{"-u", "other"}, "other", "/home/other"},
    };
    const std::string marker = fmt::format("emulator-test-marker-{}", ::getpid());
    const std::string script = fmt::format(
        R"sh(printf '%s|%s|%s|%s|%s' "$USER" "$LOGNAME" "$HOME" "$WSL_DISTRO_NAME" "$(pwd)"; )sh"
        R"sh(touch "$HOME/{}"; echo nach-stderr >&2; exit 7)sh",
        marker);
    for (const UserCase& c : cases) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(c.options, " ")));
        TempDir dir;
        WslEmulator emulator(dir);
        emulator.add_distro("korvane-box", "korvane");
        emulator.add_distro("second");
        emulator.add_user("korvane-box", "other");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--exec", "/bin/sh", "-c", script});
        const Output output = run(emulator, args);
        EXPECT_EQ(output.status, ExitStatus::exited(7));
        EXPECT_EQ(output.out, fmt::format("{0}|{0}|{1}|korvane-box|{2}", c.user, c.home,
                                          fs::current_path().string()));
        EXPECT_EQ(output.err, "nach-stderr\n");
        EXPECT_TRUE(fs::exists(emulator.home_of("korvane-box", c.user) / marker));
        EXPECT_FALSE(fs::exists(fs::path(c.home) / marker)) << "written on the host";
    }
}

struct FailureCase {
    const char* name;
    bool with_distro;
    std::vector<std::string> args;
    std::uint32_t exit_code;
    std::string out;
    std::string err;
};

TEST(WslEmulatorExec, FailsLikeTheRealTool) {
    const std::vector<FailureCase> cases{
        {"no distribution at all",
         false,
         {"--exec", "echo", "ran"},
         255,
         u16(NO_DISTRIBUTIONS),
         ""},
        {"unknown distribution", true, in_distro("Nope", {"echo", "ran"}), 255,
         u16(DISTRO_NOT_FOUND), ""},
        {"unknown user",
         true,
         {"-d", "box", "-u", "ghost", "--exec", "echo", "ran"},
         1,
         "",
         "<3>WSL ERROR: getpwnam(ghost) failed\n"},
        {"unknown option",
         true,
         {"--frobnicate"},
         255,
         u16(fmt::format("Invalid command line argument: --frobnicate{}", USAGE_HINT)),
         ""},
        {"option without its value",
         true,
         {"-d"},
         255,
         u16(fmt::format("Command line argument -d requires a value.{}", USAGE_HINT)),
         ""},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WslEmulator emulator(dir);
        if (c.with_distro) {
            emulator.add_distro("box");
        }
        const Output output = run(emulator, c.args);
        EXPECT_EQ(output.status, ExitStatus::exited(c.exit_code));
        EXPECT_EQ(output.out, c.out);
        EXPECT_EQ(output.err, c.err);
    }
}

TEST(WslEmulatorExec, WslExeBecomesTheProgram) {
    TempDir dir;
    WslEmulator emulator(dir);
    emulator.add_distro("box");
    auto child = spawn(Command{.program = emulator.wsl_exe(),
                               .args = in_distro("box", {"/bin/sh", "-c", "echo $$"}),
                               .output = Stdio::piped()});
    ASSERT_TRUE(child);
    const std::string printed = read_to_end(child->output());
    const auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->success());
    EXPECT_EQ(printed, fmt::format("{}\n", child->id()));
}

TEST(WslEmulatorExec, AbsolutePathsLandInTheDistributionsOwnFolder) {
    TempDir dir;
    WslEmulator emulator(dir);
    emulator.add_distro("alpha", "korvane");
    emulator.add_distro("beta", "korvane");
    const std::string folder = fmt::format("emulator-test-{}", ::getpid());
    for (const std::string name : {"alpha", "beta"}) {
        const std::string script = fmt::format(
            "mkdir -p /opt/{0} && echo {1} > /opt/{0}/which && echo {1} > /home/korvane/which",
            folder, name);
        EXPECT_TRUE(run(emulator, in_distro(name, {"/bin/sh", "-c", script})).status.success());
    }
    for (const std::string name : {"alpha", "beta"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_text(emulator.distro_root(name) / "opt" / folder / "which"), name + "\n");
        EXPECT_EQ(read_text(emulator.home_of(name, "korvane") / "which"), name + "\n");
        const Output seen = run(emulator, in_distro(name, {"cat", "/opt/" + folder + "/which"}));
        EXPECT_EQ(seen.out, name + "\n");
    }
    EXPECT_FALSE(fs::exists(fs::path("/opt") / folder)) << "written on the host";
}

TEST(WslEmulatorExec, DistributionBinFolderComesFirstOnPath) {
    TempDir dir;
    WslEmulator emulator(dir);
    emulator.add_distro("box");
    const fs::path fake_curl = emulator.bin_dir("box") / "curl";
    write_text(fake_curl, "#!/bin/sh\necho \"fake curl $*\"\n");
    fs::permissions(fake_curl, fs::perms::owner_all);
    const Output output = run(emulator, in_distro("box", {"curl", "-fsS", "http://x"}));
    EXPECT_TRUE(output.status.success());
    EXPECT_EQ(output.out, "fake curl -fsS http://x\n");
    EXPECT_TRUE(fs::is_symlink(emulator.system_root() / "System32" / "curl.exe"));
}

TEST(WslEmulatorExec, InvocationsRecordEveryStartsArgumentsExactly) {
    TempDir dir;
    WslEmulator emulator(dir);
    emulator.add_distro("box");
    const std::vector<std::vector<std::string>> calls{
        {"-l", "-q"},
        in_distro("box", {"printf", "%s", "a \"quoted\" \\ back\nslash\ttab\x01", ""}),
        {"-d", "missing", "--exec", "true"},
    };
    for (const auto& args : calls) {
        run(emulator, args);
    }
    EXPECT_EQ(emulator.invocations(), calls.size());
    EXPECT_EQ(emulator.invocation_args(), calls);
}

// ---- tools inside a distribution -------------------------------------------------------------

TEST(WslEmulatorTools, WslpathTranslatesBothWays) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"-u", "C:\\Users\\me\\file.txt"}, "/mnt/c/Users/me/file.txt"},
        {{"C:/Program Files"}, "/mnt/c/Program Files"},
        {{"-u", "/home/korvane/.korvane"}, "/home/korvane/.korvane"},
        {{"-u", "\\\\wsl.localhost\\box\\opt\\korvane"}, "/opt/korvane"},
        {{"-w", "/mnt/d/data/x.txt"}, "D:\\data\\x.txt"},
        {{"-w", "/mnt/c"}, "C:\\"},
        {{"-w", "/home/korvane/.korvane"}, "\\\\wsl.localhost\\box\\home\\korvane\\.korvane"},
        {{"-m", "/opt/korvane/"}, "//wsl.localhost/box/opt/korvane"},
    };
    TempDir dir;
    WslEmulator emulator(dir);
    emulator.add_distro("box");
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(args, " ")));
        std::vector<std::string> command{"wslpath"};
        command.insert(command.end(), args.begin(), args.end());
        const Output output = run(emulator, in_distro("box", command));
        EXPECT_TRUE(output.status.success()) << output.err;
        EXPECT_EQ(output.out, expected + "\n");
    }
}

TEST(WslEmulatorTools, PkillReachesOnlyTheCallersDistribution) {
    TempDir dir;
    WslEmulator emulator(dir);
    emulator.add_distro("alpha");
    emulator.add_distro("beta");
    // A duration no other test's process has, so parallel tests cannot be hit.
    const std::string duration = fmt::format("600.{}", ::getpid());
    const std::string pattern = "^sleep 600\\." + std::to_string(::getpid()) + "$";
    Running alpha = start(
        Command{.program = emulator.wsl_exe(), .args = in_distro("alpha", {"sleep", duration})});
    Running beta = start(
        Command{.program = emulator.wsl_exe(), .args = in_distro("beta", {"sleep", duration})});
    Running host = start(Command{.program = "sleep", .args = {duration}});
    // Until the emulator has become sleep, its environment lacks the distribution's name.
    for (auto [running, name] : {std::pair{&alpha, "alpha"}, std::pair{&beta, "beta"}}) {
        const fs::path environ = fmt::format("/proc/{}/environ", running->child.id());
        ASSERT_TRUE(eventually([&] {
            return read_text(environ).find(fmt::format("WSL_DISTRO_NAME={}", name)) !=
                   std::string::npos;
        }));
    }

    const Output pkill = run(emulator, in_distro("alpha", {"pkill", "-TERM", "-e", "-f", pattern}));
    EXPECT_EQ(pkill.status, ExitStatus::exited(0)) << pkill.err;
    EXPECT_EQ(pkill.out, fmt::format("sleep killed (pid {})\n", alpha.child.id()));
    const auto ended = alpha.child.wait();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->signal(), SIGTERM);
    EXPECT_TRUE(beta.still_running());
    EXPECT_TRUE(host.still_running());

    const Output again = run(emulator, in_distro("alpha", {"pkill", "-f", pattern}));
    EXPECT_EQ(again.status, ExitStatus::exited(1));
    EXPECT_TRUE(beta.still_running());
    EXPECT_TRUE(host.still_running());
}

// ---- import ----------------------------------------------------------------------------------

fs::path make_rootfs_archive(const TempDir& dir) {
    write_text(dir / "tree" / "opt" / "hello.txt", "hallo aus dem Archiv\n");
    write_text(dir / "tree" / "etc" / "os-release", "ID=korvane\n");
    fs::path archive = dir / "rootfs.tar.gz";
    const auto tar = run_to_end(Command{
        .program = "tar", .args = {"-czf", archive.string(), "-C", (dir / "tree").string(), "."}});
    EXPECT_TRUE(tar && tar->status.success());
    return archive;
}

TEST(WslEmulatorImport, ImportedArchiveBecomesAListedDistributionAndUnregisterRemovesIt) {
    TempDir dir;
    WslEmulator emulator(dir);
    emulator.add_distro("existing");
    const fs::path archive = make_rootfs_archive(dir);
    const fs::path location = dir / "Korvane" / "wsl";

    const Output imported = run(
        emulator, {"--import", "korvane", location.string(), archive.string(), "--version", "2"});
    EXPECT_EQ(imported.status, ExitStatus::exited(0));
    EXPECT_EQ(imported.out, u16(IMPORTED));
    EXPECT_EQ(emulator.listed(), (std::vector<std::string>{"existing", "korvane"}));
    EXPECT_TRUE(fs::is_regular_file(location / "ext4.vhdx"));
    EXPECT_EQ(read_text(emulator.distro_root("korvane") / "etc" / "os-release"), "ID=korvane\n");
    const Output inside =
        run(emulator, in_distro("korvane", {"/bin/sh", "-c", "cat /opt/hello.txt; echo $USER"}));
    EXPECT_EQ(inside.out, "hallo aus dem Archiv\nroot\n");

    const Output unregistered = run(emulator, {"--unregister", "korvane"});
    EXPECT_EQ(unregistered.status, ExitStatus::exited(0));
    EXPECT_EQ(emulator.listed(), std::vector<std::string>{"existing"});
    EXPECT_FALSE(fs::exists(location / "ext4.vhdx"));
    EXPECT_EQ(run(emulator, in_distro("korvane", {"true"})).out, u16(DISTRO_NOT_FOUND));
}

struct ImportFailure {
    const char* name;
    std::string distro;
    std::function<fs::path(const TempDir&, WslEmulator&)> archive;
    std::string out;
};

TEST(WslEmulatorImport, FailuresRegisterNothing) {
    const auto good = [](const TempDir& d, WslEmulator&) { return make_rootfs_archive(d); };
    const std::vector<ImportFailure> cases{
        {"name taken", "existing", good, u16(ALREADY_EXISTS)},
        {"name taken in other case", "EXISTING", good, u16(ALREADY_EXISTS)},
        {"archive missing", "fresh", [](const TempDir& d, WslEmulator&) { return d / "none.tar"; },
         u16(FILE_NOT_FOUND)},
        {"archive is a folder", "fresh", [](const TempDir& d, WslEmulator&) { return d.path(); },
         u16(ACCESS_DENIED)},
        {"archive is no tar", "fresh",
         [](const TempDir& d, WslEmulator&) {
             write_text(d / "broken.tar.gz", "kein Archiv");
             return d / "broken.tar.gz";
         },
         u16(IMPORT_FAILED)},
        {"fault knob", "fresh",
         [](const TempDir& d, WslEmulator& e) {
             e.fail_import("Der Import ist gescheitert");
             return make_rootfs_archive(d);
         },
         u16("Der Import ist gescheitert\r\n")},
    };
    for (const ImportFailure& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WslEmulator emulator(dir);
        emulator.add_distro("existing");
        const fs::path archive = c.archive(dir, emulator);
        const fs::path location = dir / "location";
        const Output output = run(emulator, {"--import", c.distro, location.string(),
                                             archive.string(), "--version", "2"});
        EXPECT_EQ(output.status, ExitStatus::exited(255));
        EXPECT_EQ(output.out, c.out);
        EXPECT_EQ(emulator.listed(), std::vector<std::string>{"existing"});
        EXPECT_FALSE(fs::exists(location / "ext4.vhdx"));
        EXPECT_FALSE(fs::exists(emulator.distro_root(c.distro) / "etc" / "os-release"));
    }
}

}  // namespace
}  // namespace korvane::testing
