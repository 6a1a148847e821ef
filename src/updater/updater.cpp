#include "updater/updater.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/file_replacement.hpp"
#include "platform/http_get.hpp"
#include "platform/os_name.hpp"
#include "platform/paths.hpp"
#include "platform/relaunch.hpp"
#include "platform/setup_program.hpp"
#include "updater/minisign_signature.hpp"
#include "updater/update_manifest.hpp"
#include "updater/update_package.hpp"

namespace korvane {
namespace fs = std::filesystem;
namespace {

constexpr HttpLimits CHECK_LIMITS{};
constexpr HttpLimits DOWNLOAD_LIMITS{.total_timeout = std::chrono::minutes(15),
                                     .max_body_bytes = std::size_t{512} * 1024 * 1024};

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

// What packaging/korvane-setup.nsi reads from its command line: install without asking, then
// start the program again.
const std::vector<std::string> SETUP_ARGUMENTS = {"/S", "/RELAUNCH"};

std::unexpected<std::string> not_started(const fs::path& program, const SysError& error) {
    return fail(fmt::format("{} startet nicht: {}", display_path(program), error.text()));
}

std::string platform_key() {
    return fmt::format("{}-{}", os_name(), update_arch());
}

}  // namespace

std::string_view update_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#elif defined(__arm__)
    return "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
#error "no update architecture name for this processor"
#endif
}

Result<Updater> Updater::build(std::string endpoint, std::string_view public_key,
                               std::string_view product, std::string_view current_version) {
    const auto unusable = [](std::string_view why) {
        return fail(fmt::format("Updater-Einstellungen unbrauchbar: {}", why));
    };
    if (auto transport = check_http_transport(endpoint); !transport) {
        return unusable(transport.error());
    }
    auto key = parse_minisign_public_key(public_key);
    if (!key) {
        return unusable(key.error());
    }
    auto current = parse_semver(current_version);
    if (!current) {
        return unusable(current.error());
    }
    return Updater(std::move(endpoint), *key, std::string(product), std::move(*current),
                   std::string(current_version));
}

Result<std::optional<OfferedUpdate>> Updater::check() const {
    std::string url = endpoint_;
    replace_all(url, "{{target}}", os_name());
    replace_all(url, "{{arch}}", update_arch());
    replace_all(url, "{{current_version}}", current_text_);
    auto response = http_get(url, CHECK_LIMITS);
    if (!response) {
        return std::unexpected(std::move(response.error()));
    }
    if (response->status == 204) {
        return std::nullopt;
    }
    if (response->status != 200) {
        return fail(fmt::format("{} antwortet mit HTTP {}", url, response->status));
    }
    auto manifest = parse_update_manifest(response->body, platform_key());
    if (!manifest) {
        return std::unexpected(std::move(manifest.error()));
    }
    if (manifest->version <= current_) {
        return std::nullopt;
    }
    return OfferedUpdate{std::move(manifest->version_text), std::move(manifest->package_url),
                         std::move(manifest->signature)};
}

Result<std::string> Updater::download(const OfferedUpdate& update) const {
    auto response = http_get(update.package_url, DOWNLOAD_LIMITS);
    if (!response) {
        return std::unexpected(std::move(response.error()));
    }
    if (response->status != 200) {
        return fail(fmt::format("{} antwortet mit HTTP {}", update.package_url, response->status));
    }
    auto comment = verify_minisign(response->body, update.signature, key_);
    if (!comment) {
        return std::unexpected(std::move(comment.error()));
    }
    // Compared whole: "0.2.0" must not pass for "0.2.01" or "0.2.0-rc1".
    const std::string release = fmt::format("{} {}", product_, update.version);
    if (*comment != release) {
        return fail(fmt::format("Signatur gilt fuer \"{}\", nicht fuer \"{}\"", *comment, release));
    }
    return std::move(response->body);
}

Result<void> Updater::install(std::string_view package, const std::function<void()>& cleanup,
                              const InstallSeam& seam) const {
    if (updates_through_setup_program()) {
        return start_setup_program(package, cleanup, seam);
    }
    auto files = read_update_package(package);
    if (!files) {
        return std::unexpected(std::move(files.error()));
    }
    const fs::path name = seam.executable.filename();
    if (std::none_of(files->begin(), files->end(),
                     [&](const PackageFile& file) { return file.path == name; })) {
        return fail(fmt::format("Ungueltiges Update-Paket: {} fehlt", name.string()));
    }
    auto replacement = FileReplacement::stage(seam.executable.parent_path(), *files);
    if (!replacement) {
        return std::unexpected(std::move(replacement.error()));
    }
    if (auto committed = replacement->commit(); !committed) {
        return committed;
    }
    cleanup();
    if (auto started = relaunch(seam.executable, seam.arguments); !started) {
        replacement->roll_back();
        return not_started(seam.executable, started.error());
    }
    replacement->finish();
    seam.end_process(0);
    return {};
}

Result<void> Updater::start_setup_program(std::string_view package,
                                          const std::function<void()>& cleanup,
                                          const InstallSeam& seam) const {
    auto setup = save_setup_program(fmt::format("{}-setup", product_), package);
    if (!setup) {
        return std::unexpected(std::move(setup.error()));
    }
    cleanup();
    if (auto started = relaunch(*setup, SETUP_ARGUMENTS); !started) {
        // Nothing runs from the saved setup's folder then, and the next round saves anew.
        std::error_code ignored;
        fs::remove_all(setup->parent_path(), ignored);
        return not_started(*setup, started.error());
    }
    seam.end_process(0);
    return {};
}

}  // namespace korvane
