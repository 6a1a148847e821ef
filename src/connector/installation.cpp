/*
 * Prepares a WSL target for the connector: pipes config.json into the target's home, copies the
 * bundle under the target root when its manifest commit differs, and installs the manifest's
 * Node.js version. Each step runs /bin/sh -c with a script whose {} holds the root, and passes
 * paths and versions as $1. The copy and Node.js scripts fill a .new folder and only then swap it
 * in through .old.
 */
#include "connector/installation.hpp"

#include <fmt/format.h>

#include "config/build_settings.hpp"
#include "config_store/home.hpp"
#include "connector/manifest.hpp"
#include "connector/provisioning.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "wsl/wsl_bridge.hpp"

namespace korvane {
namespace {

// `|| true` keeps the status at success, so a target without the connector yields an empty commit.
constexpr std::string_view REMOTE_MANIFEST_SCRIPT =
    R"sh(cat "{}/connector/manifest.json" 2>/dev/null || true)sh";

// wslpath turns the Windows path in $1 into a Linux path; set -e ends the script at the first
// failing command, before the current folder is moved aside.
constexpr std::string_view CONNECTOR_COPY_SCRIPT =
    R"sh(set -e; R="{}"; D="$R/connector"; src="$(wslpath -u "$1")"; rm -rf "$D.new"; mkdir -p "$R"; cp -a "$src" "$D.new"; rm -rf "$D.old"; if [ -d "$D" ]; then mv "$D" "$D.old"; fi; mv "$D.new" "$D"; rm -rf "$D.old")sh";

// Downloads the release archive and the release's SHASUMS256.txt next to each other, and
// extracts bin/node only when the archive's digest is the one listed for it.
constexpr std::string_view NODE_INSTALL_HEAD =
    R"sh(set -e; R="{}"; N="$R/node"; V="$1"; if [ -x "$N/bin/node" ] && [ "$(cat "$N/.version" 2>/dev/null)" = "$V" ]; then exit 0; fi; name="node-v$V-linux-x64"; )sh";
constexpr std::string_view NODE_INSTALL_URLS =
    R"sh(url="{0}/dist/v$V/$name.tar.gz"; sums="{0}/dist/v$V/SHASUMS256.txt"; )sh";
constexpr std::string_view NODE_INSTALL_TAIL =
    R"sh(rm -rf "$N.new"; mkdir -p "$N.new"; a="$N.new/$name.tar.gz"; s="$N.new/SHASUMS256.txt"; if command -v curl >/dev/null 2>&1; then curl -fsSL -o "$a" "$url"; curl -fsSL -o "$s" "$sums"; else wget -qO "$a" "$url"; wget -qO "$s" "$sums"; fi; want=""; while read -r sum file; do if [ "$file" = "$name.tar.gz" ]; then want="$sum"; fi; done < "$s"; have="$(sha256sum "$a")"; have="${have%% *}"; if [ -z "$want" ] || [ "$want" != "$have" ]; then echo "sha256 von $name.tar.gz ist $have, erwartet ${want:-kein Eintrag in SHASUMS256.txt}" >&2; exit 1; fi; tar -xzf "$a" -C "$N.new" --strip-components=1 "$name/bin/node"; rm -f "$a" "$s"; printf '%s\n' "$V" > "$N.new/.version"; rm -rf "$N.old"; if [ -d "$N" ]; then mv "$N" "$N.old"; fi; mv "$N.new" "$N"; rm -rf "$N.old")sh";

// With a datum the call is sh -c script sh datum: "sh" becomes $0, so the datum arrives as $1 and
// is never read as script text.
std::vector<std::string> shell_script(std::string script, std::optional<std::string> datum = {}) {
    std::vector<std::string> args{"/bin/sh", "-c", std::move(script)};
    if (datum) {
        args.push_back("sh");
        args.push_back(std::move(*datum));
    }
    return args;
}

}  // namespace

std::string connector_root(const WslTarget& target) {
    // Returned unexpanded; the scripts quote it with double quotes, so the target's shell expands
    // $HOME.
    return target.own ? "/opt/korvane" : "$HOME/.korvane";
}

std::optional<std::string> setup_user(const WslTarget& target) {
    return target.own ? std::optional<std::string>("root") : target.user;
}

// The tail is appended without fmt because its ${...} shell expansions would be taken as format
// fields.
std::string node_install_script(std::string_view root) {
    return fmt::format(fmt::runtime(NODE_INSTALL_HEAD), root) +
           fmt::format(fmt::runtime(NODE_INSTALL_URLS), NODE_RELEASE_BASE) +
           std::string(NODE_INSTALL_TAIL);
}

bool is_usable_node_version(std::string_view version) {
    if (version.empty() || version.size() > NODE_VERSION_MAX_LEN) {
        return false;
    }
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = version.find('.', start);
        const auto part = version.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            return parts == 3;
        }
        start = dot + 1;
    }
}

Result<void> push_config(const WslTarget& target) {
    auto text = read_file(config_path());
    if (!text || !is_valid_utf8(*text)) {
        return fail("nicht gepairt");
    }
    Command command =
        wsl_exec_command(target, std::nullopt, shell_script(std::string(CONFIG_PUSH_SCRIPT)));
    command.input = Stdio::piped();
    command.output = Stdio::null();
    command.error = Stdio::null();
    // Set before spawning, so starting wsl.exe already counts against WSL_ANSWER_LIMIT.
    const auto deadline = clock().now() + WSL_ANSWER_LIMIT;
    auto child = spawn(std::move(command));
    if (!child) {
        return fail(fmt::format("wsl.exe: {}", child.error().text()));
    }
    // The write outcome is reported only after the wait, so a child that does not answer is
    // terminated and reaped first.
    auto written = child->input().write_all(*text);
    child->close_handles();
    auto status = child->wait_until(deadline);
    // A wait that succeeded without an exit status means the deadline passed while wsl.exe still
    // ran.
    if (status && !status->has_value()) {
        (void)child->terminate(1);
        (void)child->wait();
        return fail(fmt::format("wsl.exe: {}", no_answer_text(WSL_ANSWER_LIMIT)));
    }
    if (!written) {
        return fail(fmt::format("config schreiben: {}", written.error().text()));
    }
    if (!status) {
        return fail(fmt::format("wsl.exe: {}", status.error().text()));
    }
    if (!status->value().success()) {
        return fail("config.json liess sich nicht in die Distro schreiben");
    }
    return {};
}

Result<void> refresh_connector_code(const std::filesystem::path& resources,
                                    const WslTarget& target) {
    const std::string bundle = strip_verbatim_prefix(resources / "connector");
    auto manifest = read_manifest(bundle);
    if (!manifest) {
        return fail(manifest.error());
    }
    const std::string commit = manifest_field(*manifest, "commit").value_or("");
    const std::string root = connector_root(target);
    const auto user = setup_user(target);
    const auto installed = run_in_wsl(
        target, user, shell_script(fmt::format(fmt::runtime(REMOTE_MANIFEST_SCRIPT), root)));
    const std::string installed_commit =
        installed ? manifest_field(*installed, "commit").value_or("") : "";
    // An empty bundle commit never matches, so a bundle without one is copied at every call; an
    // installed copy that cannot be read or lacks a commit is replaced as well.
    if (!commit.empty() && commit == installed_commit) {
        return {};
    }
    auto copied = run_in_wsl(
        target, user, shell_script(fmt::format(fmt::runtime(CONNECTOR_COPY_SCRIPT), root), bundle));
    if (!copied) {
        return fail(copied.error());
    }
    return {};
}

Result<void> ensure_node(const std::filesystem::path& resources, const WslTarget& target) {
    auto manifest = read_manifest(resources / "connector");
    if (!manifest) {
        return fail(manifest.error());
    }
    const auto version = manifest_field(*manifest, "node");
    // A manifest without a node field needs no runtime, so nothing runs in the target.
    if (!version) {
        return {};
    }
    if (!is_usable_node_version(*version)) {
        return fail(fmt::format("Manifest nennt keine brauchbare Node-Fassung: {}", *version));
    }
    auto installed = run_in_wsl(target, setup_user(target),
                                shell_script(node_install_script(connector_root(target)), *version),
                                WSL_WORK_LIMIT);
    if (!installed) {
        return fail(
            fmt::format("Node {} in der Distro einrichten: {}", *version, installed.error()));
    }
    return {};
}

}  // namespace korvane
