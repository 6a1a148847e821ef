#include "connector/provisioning.hpp"

#include <fmt/format.h>

#include <system_error>

#include "config/identity.hpp"
#include "config_store/connector_log.hpp"
#include "config_store/home.hpp"
#include "config_store/web_base.hpp"
#include "connector/sha256_file.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"
#include "wsl/wsl_bridge.hpp"
#include "wsl/wsl_output.hpp"
#include "wsl/wsl_target.hpp"
#include "wsl/wsl_target_type.hpp"

namespace korvane {
namespace {

std::string folder_error(const std::filesystem::path& folder, const std::error_code& ec) {
    return fmt::format("{}: {}", display_path(folder), SysError::from(ec).text());
}

bool is_lower_hex_digest(std::string_view text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

void remove_ignoring_errors(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// An import that was cut off (power lost, wsl.exe ended, disk full) leaves the distribution's
// disk in the folder without registering it, and WSL then refuses every later import into that
// folder ("file exists"). The folder is the program's own and only ever receives this import,
// so what it holds while the own distribution is not listed belongs to no distribution and
// goes. The listing is taken again right before, so that the folder is never touched while its
// distribution is registered (the supervisor's rounds prepare one at a time). True when the
// distribution turns out to be registered by now: nothing to import.
Result<bool> clear_leftover_disk(const std::filesystem::path& disk) {
    std::error_code ec;
    if (std::filesystem::is_empty(disk, ec) || ec) {
        return false;  // missing or empty: nothing left over
    }
    auto listing = list_distros();
    if (!listing) {
        return fail(fmt::format("wsl --import: {}", listing.error()));
    }
    if (is_distro_listed(*listing, OWN_DISTRO_NAME)) {
        return true;
    }
    for (const auto& entry : std::filesystem::directory_iterator(disk, ec)) {
        std::filesystem::remove_all(entry.path(), ec);
        if (ec) {
            return fail(folder_error(entry.path(), ec));
        }
    }
    if (ec) {
        return fail(folder_error(disk, ec));
    }
    log_line(
        fmt::format("[wsl] Reste eines abgebrochenen Imports entfernt: {}", display_path(disk)));
    return false;
}

// Finds (or downloads into the cache) the archive to import.
Result<std::filesystem::path> choose_rootfs(const std::filesystem::path& resources,
                                            std::string_view expected_sha256) {
    const auto shipped = resources / "wsl" / "rootfs.tar.gz";
    std::error_code ec;
    if (std::filesystem::exists(shipped, ec)) {
        return shipped;
    }
    const std::string expected = to_lower_ascii(trim(expected_sha256));
    if (!is_lower_hex_digest(expected)) {
        return fail(fmt::format("Rootfs-Pruefwert im Build ist unbrauchbar: {}", expected));
    }
    const auto cache_dir = home_dir() / "cache";
    const auto cached =
        join_file_name(cache_dir, fmt::format("rootfs-{}.tar.gz", expected.substr(0, 16)));
    if (std::filesystem::exists(cached, ec)) {
        if (auto digest = sha256_file(cached); digest && *digest == expected) {
            return cached;
        }
        remove_ignoring_errors(cached);
    }
    std::filesystem::create_directories(cache_dir, ec);
    if (ec) {
        return fail(folder_error(cache_dir, ec));
    }
    auto partial = cached;
    partial.replace_extension(".part");
    remove_ignoring_errors(partial);

    const std::string address = fmt::format("{}/api/desktop/rootfs/{}",
                                            without_trailing_slashes(web_base_url()), APP_VERSION);
    log_line(fmt::format("[rootfs] fehlt lokal, lade {}", address));
    if (auto downloaded = download_with_curl(address, partial); !downloaded) {
        return fail(downloaded.error());
    }
    auto digest = sha256_file(partial);
    if (!digest) {
        return fail(digest.error());
    }
    if (*digest != expected) {
        remove_ignoring_errors(partial);
        return fail(fmt::format("Rootfs verworfen: sha256 {}, erwartet {}", *digest, expected));
    }
    std::filesystem::rename(partial, cached, ec);
    if (ec) {
        return fail(rootfs_store_error(SysError::from(ec)));
    }
    log_line(fmt::format("[rootfs] geprueft und abgelegt: {}", display_path(cached)));
    return cached;
}

}  // namespace

std::string strip_verbatim_prefix(const std::filesystem::path& path) {
    std::string text = utf8_lossy(path_text(path));
    constexpr std::string_view UNC = "\\\\?\\UNC\\";
    constexpr std::string_view VERBATIM = "\\\\?\\";
    if (text.starts_with(UNC)) {
        return "\\\\" + text.substr(UNC.size());
    }
    if (text.starts_with(VERBATIM) && text.size() >= 6 && text[5] == ':' &&
        ((text[4] >= 'A' && text[4] <= 'Z') || (text[4] >= 'a' && text[4] <= 'z'))) {
        return text.substr(VERBATIM.size());
    }
    return text;
}

std::filesystem::path join_file_name(const std::filesystem::path& folder, std::string_view name) {
    return folder / name;
}

std::string rootfs_store_error(const SysError& error) {
    return fmt::format("Rootfs ablegen: {}", error.text());
}

Result<void> download_with_curl(const std::string& address,
                                const std::filesystem::path& destination) {
    const auto curl = windows_system_tool("curl.exe");
    std::error_code ec;
    if (!std::filesystem::exists(curl, ec)) {
        return fail(fmt::format("curl.exe nicht gefunden ({})", display_path(curl)));
    }
    Command command;
    command.program = curl;
    command.args = {"-fsSL",
                    "--retry",
                    std::to_string(CURL_RETRY),
                    "--retry-delay",
                    std::to_string(CURL_RETRY_DELAY_SECS),
                    "--max-time",
                    std::to_string(CURL_MAX_TIME_SECS),
                    "-o",
                    path_text(destination),
                    address};
    command.no_window = true;
    auto output = run_to_end(std::move(command));
    if (!output) {
        return fail(fmt::format("curl.exe: {}", output.error().text()));
    }
    if (!output->status.success()) {
        return fail(fmt::format("Rootfs-Download fehlgeschlagen: {}",
                                trim(decode_wsl_output(output->err))));
    }
    return {};
}

Result<void> provision_own_distribution(const std::filesystem::path& resources,
                                        std::string_view expected_sha256) {
    auto rootfs = choose_rootfs(resources, expected_sha256);
    if (!rootfs) {
        return fail(rootfs.error());
    }
    std::error_code ec;
    if (!std::filesystem::exists(*rootfs, ec)) {
        return fail(fmt::format("Rootfs fehlt: {}", display_path(*rootfs)));
    }
    const auto disk = home_dir() / "wsl";
    auto registered = clear_leftover_disk(disk);
    if (!registered) {
        return fail(registered.error());
    }
    if (*registered) {
        return {};
    }
    std::filesystem::create_directories(disk, ec);
    if (ec) {
        return fail(folder_error(disk, ec));
    }
    auto output = run_wsl_to_end(
        wsl_plain_command({"--import", std::string(OWN_DISTRO_NAME), strip_verbatim_prefix(disk),
                           strip_verbatim_prefix(*rootfs), "--version", "2"}),
        WSL_WORK_LIMIT);
    if (!output) {
        return fail(fmt::format("wsl --import: {}", output.error()));
    }
    if (!output->status.success()) {
        // wsl.exe prints its own failures on standard output; take that when standard error
        // says nothing, so the reason is not lost. A wsl.exe that was ended from outside says
        // nothing at all; then its exit status is the reason.
        std::string reason(trim(decode_wsl_output(output->err)));
        if (reason.empty()) {
            reason = trim(decode_wsl_output(output->out));
        }
        if (reason.empty()) {
            reason = output->status.text();
        }
        return fail(fmt::format("wsl --import: {}", reason));
    }
    return {};
}

}  // namespace korvane
