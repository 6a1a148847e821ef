// wsl.exe: listing, running a program in a distribution, import and unregister.
//
// What wsl.exe itself prints is UTF-16 little-endian without a byte-order mark and with CR LF
// line ends (UTF-8 when WSL_UTF8=1 is set, as with the real tool); its own failures exit with
// 255, which is how Windows' -1 reaches a POSIX parent. Messages from inside the distribution
// (an unknown user, a program that cannot be started) are UTF-8 on standard error, exit 1.
#include <fcntl.h>
#include <fmt/format.h>
#include <sched.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "emulator.hpp"
#include "messages.hpp"
#include "state.hpp"

// Passed to posix_spawnp in extract, so tar runs with this process's environment.
extern char** environ;

namespace korvane::wsl_emulator {
namespace fs = std::filesystem;
namespace {

// Exit status for failures reported by the tool itself: used by fail, emulator_error and the
// standard-error knob of list.
constexpr int WSL_FAILED = 255;
// Exit status for errors reported as coming from inside the distribution: used by linux_error and
// by the forked child in run_detached when exec fails.
constexpr int LINUX_FAILED = 1;

// Prints a text of wsl.exe's own in the encoding the real tool uses.
void say(int fd, std::string_view text) {
    // Only the exact value "1" selects UTF-8. An unset variable, an empty value or any other value
    // such as "true" gives UTF-16LE.
    const char* utf8 = std::getenv("WSL_UTF8");
    if (utf8 != nullptr && std::string_view(utf8) == "1") {
        write_all(fd, text);
    } else {
        write_all(fd, to_utf16le(text));
    }
}

// The tool's own failures go to standard output, not standard error, and return 255, so callers
// can write return fail(...).
int fail(std::string_view text) {
    say(STDOUT_FILENO, text);
    return WSL_FAILED;
}

int usage_error(const std::string& problem) {
    // The problem text is followed directly by USAGE_HINT, so a single say call writes both in the
    // tool's encoding.
    return fail(problem + std::string(USAGE_HINT));
}

int invalid_argument(std::string_view arg) {
    return usage_error(fmt::format("Invalid command line argument: {}", arg));
}

int missing_value(std::string_view arg) {
    return usage_error(fmt::format("Command line argument {} requires a value.", arg));
}

// A knob's message as the tool would print it: CR LF line ends, ending in a line end.
std::string as_message(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An LF already preceded by CR is not given a second CR. The i == 0 test keeps text[i - 1]
        // from reading before the start.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += '\r';
        }
        out += text[i];
    }
    if (!out.ends_with("\r\n")) {
        out += "\r\n";
    }
    return out;
}

// Folder names that stay inside distros.d/ and the home folders.
bool is_plain_name(std::string_view name) {
    // Rejects empty, ".", ".." and any name with a slash or NUL, so joining the name onto a folder
    // cannot climb out of it or reach deeper. The explicit size 2 is needed because the literal
    // would otherwise end at its NUL.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// Case folding covers ASCII A–Z only; every other byte must match exactly.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// An empty or all-whitespace text gives an empty string; " alice\n" gives "alice".
std::string trimmed(std::string_view text) {
    const auto space = std::string_view(" \t\r\n");
    const std::size_t start = text.find_first_not_of(space);
    if (start == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(start, text.find_last_not_of(space) - start + 1));
}

// True when the path lies below /opt, /home or /root, which a distribution covers.
bool covered_inside(const fs::path& path) {
    // If canonicalisation fails, the result is an empty path whose begin equals end, so the check
    // below returns false.
    std::error_code ignored;
    const fs::path real = fs::weakly_canonical(path, ignored);
    // For an absolute path the first element is "/", so the second one is the top-level folder.
    // For example, /home/x/state gives "home" and true, and /tmp/x gives false. Existing symlinks
    // are resolved first, so a link in /tmp pointing into /home counts as covered.
    auto part = real.begin();
    if (part == real.end() || ++part == real.end()) {
        return false;
    }
    return *part == "opt" || *part == "home" || *part == "root";
}

// Every path derives from dir_. The listing file holds one distribution name per line in
// registration order, and the first name is the default.
class State {
  public:
    explicit State(fs::path dir) : dir_(std::move(dir)) {}

    const fs::path& dir() const { return dir_; }
    fs::path distro_dir(std::string_view name) const { return dir_ / DISTROS_DIR / name; }
    fs::path rootfs(std::string_view name) const { return distro_dir(name) / ROOTFS_DIR; }
    fs::path fault(std::string_view knob) const { return dir_ / FAULTS_DIR / knob; }

    // A missing listing file gives no names. Empty lines are skipped and order is kept: the first
    // name is shown as (Default) and used when -d is not given.
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (std::string& line : split_lines(read_whole(dir_ / DISTROS_FILE).value_or(""))) {
            if (!line.empty()) {
                names.push_back(std::move(line));
            }
        }
        return names;
    }

    // The registered spelling of a name, looked up ignoring case.
    std::optional<std::string> find(std::string_view name) const {
        for (const std::string& known : names()) {
            if (iequals(known, name)) {
                return known;
            }
        }
        return std::nullopt;
    }

    // A missing or blank default-user file means root.
    std::string default_user(std::string_view name) const {
        const auto text = read_whole(distro_dir(name) / DEFAULT_USER_FILE);
        const std::string user = trimmed(text.value_or(""));
        return user.empty() ? "root" : user;
    }

    // root always exists. Any other user exists only if home/<user> is a folder in the
    // distribution's rootfs, and is_plain_name keeps a value like "../x" from reaching outside
    // home.
    bool user_exists(std::string_view name, std::string_view user) const {
        std::error_code ignored;
        return user == "root" ||
               (is_plain_name(user) && fs::is_directory(rootfs(name) / "home" / user, ignored));
    }

    // Called before any argument parsing in wsl_main, so rejected invocations are recorded too.
    void log_invocation(const std::vector<std::string>& args) const {
        const std::string line = encode_invocation(args) + '\n';
        const fs::path path = dir_ / INVOCATIONS_FILE;
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            write_all(fd, line);  // one write, so that concurrent starts do not interleave
            ::close(fd);
        }
    }

    // Callers hold ListingLock. The text goes to a temporary file that is then renamed over the
    // listing, so a reader sees either the old file or the new one whole. If the temporary cannot
    // be opened, the listing stays unchanged.
    void write_names(const std::vector<std::string>& names) const {
        std::string text;
        for (const std::string& name : names) {
            text += name + '\n';
        }
        const fs::path path = dir_ / DISTROS_FILE;
        // The pid suffix keeps concurrent processes from writing the same temporary file.
        const fs::path temporary = dir_ / fmt::format("{}.{}", DISTROS_FILE, ::getpid());
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            write_all(fd, text);
            ::close(fd);
            ::rename(temporary.c_str(), path.c_str());
        }
    }

  private:
    fs::path dir_;
};

// Serialises the changes of the listing between concurrent starts.
class ListingLock {
  public:
    // Blocks until an exclusive flock is held, retrying when a signal interrupts the wait. If the
    // lock file cannot be opened, the caller proceeds without a lock.
    explicit ListingLock(const State& state) {
        const fs::path path = state.dir() / DISTROS_LOCK;
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ListingLock(const ListingLock&) = delete;
    ListingLock& operator=(const ListingLock&) = delete;
    // Closing the descriptor releases the flock, so the lock lasts for the object's scope.
    ~ListingLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

  private:
    int fd_ = -1;
};

// Accepts -q/--quiet and --all; --all changes nothing. Fault knobs are checked in this order:
// hang, raw bytes, standard-error message, standard-output message. The first one present decides
// the outcome.
int list(const State& state, const std::vector<std::string>& options) {
    bool quiet = false;
    for (const std::string& option : options) {
        if (option == "-q" || option == "--quiet") {
            quiet = true;
        } else if (option != "--all") {
            return invalid_argument(option);
        }
    }
    std::error_code ignored;
    // The hang knob sleeps until a signal ends the process.
    if (fs::exists(state.fault(FAULT_LIST_HANG), ignored)) {
        for (;;) {
            ::pause();
        }
    }
    // Raw bytes are written unconverted, whatever WSL_UTF8 says, and the call exits 0.
    if (const auto raw = read_whole(state.fault(FAULT_LIST_BYTES))) {
        write_all(STDOUT_FILENO, *raw);
        return 0;
    }
    if (const auto message = read_whole(state.fault(FAULT_LIST_STDERR))) {
        say(STDERR_FILENO, as_message(*message));
        return WSL_FAILED;
    }
    if (const auto message = read_whole(state.fault(FAULT_LIST_STDOUT))) {
        return fail(as_message(*message));
    }
    const std::vector<std::string> names = state.names();
    // An empty listing is a failure with exit status 255, not an empty success.
    if (names.empty()) {
        return fail(NO_DISTRIBUTIONS);
    }
    std::string text;
    if (!quiet) {
        text = "Windows Subsystem for Linux Distributions:\r\n";
    }
    // With names A and B, the output is the header, then "A (Default)\r\n" and "B\r\n". With -q it
    // is just "A\r\nB\r\n".
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += names[i];
        text += !quiet && i == 0 ? " (Default)\r\n" : "\r\n";
    }
    say(STDOUT_FILENO, text);
    return 0;
}

// Runs tar to its end; true when it succeeded.
bool extract(const fs::path& archive, const fs::path& into) {
    // The arguments are held in local strings because argv needs mutable char pointers.
    std::string program = "tar";
    std::string extract_flag = "-xf";
    std::string file = archive.string();
    std::string change_flag = "-C";
    std::string folder = into.string();
    char* argv[] = {program.data(),     extract_flag.data(), file.data(),
                    change_flag.data(), folder.data(),       nullptr};
    pid_t pid = 0;
    // posix_spawnp looks tar up on PATH. If tar cannot be started, extraction counts as failed.
    if (::posix_spawnp(&pid, "tar", nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    int status = 0;
    // Waiting is retried while a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    // Death by a signal, or any nonzero exit status, counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The arguments are the name, the install location and the archive, then optional "--version 1" or
// "--version 2" pairs, which are checked but otherwise ignored.
int import_distro(const State& state, const std::vector<std::string>& args) {
    if (args.size() < 3) {
        return missing_value("--import");
    }
    const std::string& name = args[0];
    // "--version 2 --version 1" is accepted. "--version 3", a trailing "--version" and any other
    // word are rejected.
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (args[i] != "--version") {
            return invalid_argument(args[i]);
        }
        if (++i == args.size()) {
            return missing_value("--version");
        }
        if (args[i] != "1" && args[i] != "2") {
            return invalid_argument(args[i]);
        }
    }
    // Held until return, so the name check and the append to the listing act as one step relative
    // to other starts.
    const ListingLock lock(state);
    // The import knob fails with its text before any further check.
    if (const auto message = read_whole(state.fault(FAULT_IMPORT))) {
        return fail(as_message(*message));
    }
    if (!is_plain_name(name)) {
        return fail(INVALID_NAME);
    }
    // The name check ignores case: "ubuntu" is refused when "Ubuntu" is registered.
    if (state.find(name)) {
        return fail(ALREADY_EXISTS);
    }
    // Relative archive and location paths are resolved against the current folder.
    const fs::path archive = fs::absolute(args[2]);
    // The archive is opened only to classify errors: a missing path gives FILE_NOT_FOUND, and any
    // other error gives ACCESS_DENIED.
    const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return fail(errno == ENOENT || errno == ENOTDIR ? FILE_NOT_FOUND : ACCESS_DENIED);
    }
    struct stat info {};
    const bool is_folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    ::close(fd);
    if (is_folder) {
        return fail(ACCESS_DENIED);  // what opening a folder as a file gives on Windows
    }
    const fs::path location = fs::absolute(args[1]);
    // An existing ext4.vhdx at the location gives DISK_EXISTS, even if no registered distribution
    // refers to it.
    const fs::path disk = location / "ext4.vhdx";
    std::error_code error;
    if (fs::exists(disk, error)) {
        return fail(DISK_EXISTS);
    }
    // create_directories returns false when the folder already existed. undo then removes the
    // location only when this call created it, and fs::remove leaves a non-empty folder in place.
    const bool made_location = fs::create_directories(location, error);
    if (error) {
        return fail(PATH_NOT_FOUND);
    }
    const fs::path distro = state.distro_dir(name);
    // Rolls back a failed import: the distribution folder, the disk file, and the location if it
    // was made here.
    const auto undo = [&] {
        std::error_code ignored;
        fs::remove_all(distro, ignored);
        fs::remove(disk, ignored);
        if (made_location) {
            fs::remove(location, ignored);
        }
    };
    // The name is not registered, so any folder found here belongs to no listed distribution.
    fs::remove_all(distro, error);  // a leftover of an earlier, unregistered one
    fs::create_directories(state.rootfs(name), error);
    // O_EXCL makes the open fail if a disk file appeared since the existence check.
    const int disk_fd = ::open(disk.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // error may come from remove_all or from create_directories, since both write the same
    // variable.
    if (error || disk_fd < 0 ||
        !write_all(disk_fd, fmt::format("wsl-emulator disk of {}\n", name))) {
        if (disk_fd >= 0) {
            ::close(disk_fd);
        }
        undo();
        return fail(IMPORT_FAILED);
    }
    ::close(disk_fd);
    // The hang knob waits after the disk and folders exist but before extraction and registration.
    if (fs::exists(state.fault(FAULT_IMPORT_HANG), error)) {
        for (;;) {
            ::pause();
        }
    }
    // A failed tar run rolls back everything made so far.
    if (!extract(archive, state.rootfs(name))) {
        undo();
        return fail(IMPORT_FAILED);
    }
    // unregister_distro reads this file to find the disk. If it cannot be written, the import
    // still succeeds, but unregistering will leave the disk behind.
    const int location_fd =
        ::open((distro / LOCATION_FILE).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (location_fd >= 0) {
        write_all(location_fd, location.string() + '\n');
        ::close(location_fd);
    }
    // The new name goes last, so the default is unchanged unless the listing was empty.
    std::vector<std::string> names = state.names();
    names.push_back(name);
    state.write_names(names);
    say(STDOUT_FILENO, IMPORTED);
    return 0;
}

// Takes exactly one argument, the distribution name.
int unregister_distro(const State& state, const std::vector<std::string>& args) {
    if (args.empty()) {
        return missing_value("--unregister");
    }
    if (args.size() > 1) {
        return invalid_argument(args[1]);
    }
    const ListingLock lock(state);
    // The lookup ignores case, and every later step uses the registered spelling.
    const auto name = state.find(args[0]);
    if (!name) {
        return fail(DISTRO_NOT_FOUND);
    }
    std::vector<std::string> names = state.names();
    // std::erase removes every entry equal to the registered spelling.
    std::erase(names, *name);
    state.write_names(names);
    std::error_code ignored;
    // The location file is read before the folder that holds it is removed.
    const std::string location =
        trimmed(read_whole(state.distro_dir(*name) / LOCATION_FILE).value_or(""));
    // With no recorded location, the disk file is left where it is.
    if (!location.empty()) {
        fs::remove(fs::path(location) / "ext4.vhdx", ignored);
    }
    fs::remove_all(state.distro_dir(*name), ignored);
    say(STDOUT_FILENO, UNREGISTERED);
    return 0;
}

// Each option stays empty when not given. parse_exec sets command on every successful return.
struct ExecRequest {
    std::optional<std::string> distro;
    std::optional<std::string> user;
    std::optional<std::string> cd;
    std::vector<std::string> command;
};

// Without --exec the real tool hands the rest of the line to the user's shell.
std::vector<std::string> shell_command(std::vector<std::string>::const_iterator first,
                                       std::vector<std::string>::const_iterator last) {
    if (first == last) {
        return {"/bin/sh"};
    }
    std::string line;
    for (auto it = first; it != last; ++it) {
        line += (it == first ? "" : " ") + *it;
    }
    return {"/bin/sh", "-c", line};
}

// Reads the options before the command; nothing (after printing the usage error) when they are
// not understood.
std::optional<ExecRequest> parse_exec(const std::vector<std::string>& args, int& exit_code) {
    ExecRequest request;
    for (auto it = args.begin(); it != args.end(); ++it) {
        const std::string& arg = *it;
        std::optional<std::string>* value = nullptr;
        if (arg == "-d" || arg == "--distribution") {
            value = &request.distro;
        } else if (arg == "-u" || arg == "--user") {
            value = &request.user;
        } else if (arg == "--cd") {
            value = &request.cd;
        } else if (arg == "-e" || arg == "--exec") {
            if (it + 1 == args.end()) {
                exit_code = missing_value(arg);
                return std::nullopt;
            }
            // After --exec, the remaining arguments run directly, without a shell.
            request.command.assign(it + 1, args.end());
            return request;
        } else if (arg == "--") {
            request.command = shell_command(it + 1, args.end());
            return request;
        } else if (arg.starts_with('-')) {
            exit_code = invalid_argument(arg);
            return std::nullopt;
        } else {
            // The first bare word and everything after it go to the shell.
            request.command = shell_command(it, args.end());
            return request;
        }
        // An option is followed by its value whatever the value looks like: in "-u -d", "-d" is
        // taken as the user name.
        if (++it == args.end()) {
            exit_code = missing_value(arg);
            return std::nullopt;
        }
        *value = *it;
    }
    // No arguments, or options only, start an interactive /bin/sh.
    request.command = {"/bin/sh"};
    return request;
}

// Formats a message as if from inside the distribution: raw UTF-8 with an LF ending, exit status
// 1.
int linux_error(const std::string& text) {
    write_all(STDERR_FILENO, "<3>WSL ERROR: " + text + "\n");
    return LINUX_FAILED;
}

// Reports problems with the emulator's own setup rather than texts of the tool, in UTF-8 with exit
// status 255.
int emulator_error(const std::string& text) {
    write_all(STDERR_FILENO, "wsl-emulator: " + text + "\n");
    return WSL_FAILED;
}

// The tools folder, with the links to this program that act as wslpath and pkill.
std::optional<fs::path> tools_folder(const State& state, const fs::path& self) {
    const fs::path tools = state.dir() / TOOLS_DIR;
    std::error_code error;
    fs::create_directories(tools, error);
    for (const char* tool : {"wslpath", "pkill"}) {
        const fs::path link = tools / tool;
        if (::symlink(self.c_str(), link.c_str()) != 0 && errno != EEXIST) {
            return std::nullopt;
        }
    }
    return tools;
}

// Gives this process its own view of /opt, /home and /root: the distribution's folders.
std::optional<std::string> enter_distribution(const fs::path& rootfs) {
    if (::unshare(CLONE_NEWNS) != 0) {
        return fmt::format("unshare(CLONE_NEWNS) failed: {}", std::strerror(errno));
    }
    // Making the tree private and recursive keeps the bind mounts below from propagating to the
    // parent namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return fmt::format("making / private failed: {}", std::strerror(errno));
    }
    for (const char* folder : {"opt", "home", "root"}) {
        const fs::path source = rootfs / folder;
        const fs::path target = fs::path("/") / folder;
        std::error_code ignored;
        // Both folders are created, so the bind mount works even when the archive lacks the folder
        // or the host lacks the mount point.
        fs::create_directories(source, ignored);
        fs::create_directories(target, ignored);
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            return fmt::format("bind mount of {} on {} failed: {}", source.string(),
                               target.string(), std::strerror(errno));
        }
    }
    return std::nullopt;
}

// The program in a child process of its own session, which this process waits for and whose
// exit status it passes on; a signal that ends this process does not reach the program.
int run_detached(const std::vector<char*>& argv) {
    const pid_t child = ::fork();
    if (child < 0) {
        return linux_error(fmt::format("fork failed: {}", std::strerror(errno)));
    }
    if (child == 0) {
        ::setsid();
        ::execvp(argv[0], argv.data());
        (void)linux_error(fmt::format("execvpe({}) failed: {}", argv[0], std::strerror(errno)));
        ::_exit(LINUX_FAILED);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return linux_error(fmt::format("waitpid failed: {}", std::strerror(errno)));
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Resolves the distribution and user, checks paths, prepares tools, mounts, sets the environment
// and folder, then execs. Mounting comes before chdir, so --cd paths under /home see the
// distribution's folders.
int exec_in_distro(const State& state, const ExecRequest& request) {
    const std::vector<std::string> names = state.names();
    // With -d and an empty listing, the lookup below fails with DISTRO_NOT_FOUND instead.
    if (!request.distro && names.empty()) {
        return fail(NO_DISTRIBUTIONS);
    }
    // Without -d, the first listed distribution is used.
    const auto name = request.distro ? state.find(*request.distro) : names.front();
    if (!name) {
        return fail(DISTRO_NOT_FOUND);
    }
    const std::string user = request.user.value_or(state.default_user(*name));
    if (!state.user_exists(*name, user)) {
        // An unknown user is reported as a getpwnam failure with exit status 1.
        return linux_error(fmt::format("getpwnam({}) failed", user));
    }
    // For example, user alice gets /home/alice.
    const std::string home = user == "root" ? "/root" : "/home/" + user;

    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return emulator_error("cannot tell its own path");
    }
    // The bind mounts replace these folders, so a state folder or executable below them would be
    // hidden after entering the distribution.
    if (covered_inside(state.dir()) || covered_inside(self)) {
        return emulator_error(
            "the state folder and the emulator must not lie below /opt, /home or /root");
    }
    const auto tools = tools_folder(state, self);
    if (!tools) {
        return emulator_error("cannot make the tools folder");
    }
    if (const auto problem = enter_distribution(state.rootfs(*name))) {
        return emulator_error(*problem);
    }

    // The search order is the distribution's bin folder (if it exists), then the tools folder,
    // then the inherited PATH.
    std::string path;
    const fs::path bin = state.distro_dir(*name) / BIN_DIR;
    if (fs::is_directory(bin, error)) {
        path = bin.string() + ":";
    }
    path += tools->string();
    // An unset or empty PATH adds no trailing colon.
    if (const char* inherited = std::getenv("PATH"); inherited != nullptr && *inherited) {
        path += std::string(":") + inherited;
    }
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("USER", user.c_str(), 1);
    ::setenv("LOGNAME", user.c_str(), 1);
    ::setenv("WSL_DISTRO_NAME", name->c_str(), 1);
    ::setenv("PATH", path.c_str(), 1);

    if (request.cd) {
        // Only an exact "~" means home; "~/x" is used literally.
        const std::string folder = *request.cd == "~" ? home : *request.cd;
        if (::chdir(folder.c_str()) != 0) {
            return linux_error(fmt::format("chdir({}) failed: {}", folder, std::strerror(errno)));
        }
    }
    // execvp needs mutable char pointers, so the command is copied into storage, which must
    // outlive the exec or fork.
    std::vector<std::string> storage = request.command;
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (std::string& arg : storage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::error_code ignored;
    // The detached knob forks and waits instead of replacing this process.
    if (fs::exists(state.fault(FAULT_EXEC_DETACHED), ignored)) {
        return run_detached(argv);
    }
    // The real tool's process becomes the program's stand-in; here it becomes the program.
    ::execvp(argv[0], argv.data());
    // Reached only when execvp fails.
    return linux_error(fmt::format("execvpe({}) failed: {}", storage[0], std::strerror(errno)));
}

// Waits while the gate knob holds a text that the arguments contain.
void pass_gate(const State& state, const std::vector<std::string>& args) {
    const auto held = read_whole(state.fault(FAULT_GATE));
    std::string joined;
    for (const std::string& arg : args) {
        joined += (joined.empty() ? "" : " ") + arg;
    }
    if (!held || held->empty() || joined.find(*held) == std::string::npos) {
        return;
    }
    std::error_code ignored;
    while (fs::exists(state.fault(FAULT_GATE), ignored)) {
        ::usleep(5000);
    }
}

}  // namespace

// Logs the call, passes the gate, then dispatches on the first argument; anything else is parsed
// as a command to run.
int wsl_main(const std::vector<std::string>& args) {
    const char* state_dir = std::getenv(STATE_VARIABLE);
    if (state_dir == nullptr || *state_dir == '\0') {
        return emulator_error(fmt::format("{} is not set", STATE_VARIABLE));
    }
    // Made absolute before exec_in_distro may change folder.
    const State state(fs::absolute(state_dir));
    // Logged before the gate, so a blocked call is already visible in the log.
    state.log_invocation(args);
    pass_gate(state, args);

    const std::string first = args.empty() ? "" : args[0];
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (first == "-l" || first == "--list") {
        return list(state, rest);
    }
    if (first == "--import") {
        return import_distro(state, rest);
    }
    if (first == "--unregister") {
        return unregister_distro(state, rest);
    }
    int exit_code = 0;
    // parse_exec gets the full arguments, including the first, which may be an option such as -d.
    const auto request = parse_exec(args, exit_code);
    if (!request) {
        return exit_code;
    }
    return exec_in_distro(state, *request);
}

}  // namespace korvane::wsl_emulator
