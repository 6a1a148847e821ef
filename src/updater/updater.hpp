#pragma once
// The updater plugin: asks the update endpoint whether a newer version exists, downloads its
// package and checks the package's minisign signature, and installs it over the running
// program. Every operation runs to its end on the calling thread; none may run on the main
// thread.
//
// It is built from the updater plugin's settings: the endpoint, for instance
// "https://HOST/api/desktop/update/{{target}}/{{arch}}/{{current_version}}", and the public key
// (the minisign public-key file, Base64-encoded into one line). The check replaces {{target}} with
// the operating system's name (os_name: "linux", "windows"), {{arch}} with the processor
// architecture the program was built for ("x86_64", "aarch64", ...) and {{current_version}} with
// the running version. The endpoint answers 204 (no content) when there is nothing newer, or 200
// with the manifest of update_manifest.hpp; a manifest whose version is not newer is no update
// either.
//
// The manifest is not signed, the package is: so the offered version counts only when the
// package's signed trusted comment names it, exactly "PRODUCT VERSION" ("korvane 0.1.46", as
// `minisign -S -t "korvane 0.1.46"` writes it). An older release signed by the same key cannot
// be offered as a newer one.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "updater/minisign_key.hpp"
#include "updater/semver.hpp"

namespace korvane {

// The architecture word of the endpoint and of the manifest's "platforms" keys (beside the
// operating system's name).
std::string_view update_arch();

struct OfferedUpdate {
    std::string version;
    std::string package_url;
    std::string signature;  // the .minisig file
};

// What the install works on and how it ends the process: the running program and the
// application's end, or in tests a copy of a program in a temporary folder and an end that
// keeps the test alive.
struct InstallSeam {
    // The installed executable; the package's paths are relative to its folder. (A setup
    // program installs into the folder it installed to before, and starts the program there
    // without arguments.)
    std::filesystem::path executable;
    // Handed to the new executable: those after the program's name.
    std::vector<std::string> arguments;
    // Ends the process with the given exit code.
    std::function<void(int)> end_process;
};

class Updater {
  public:
    // Fails with a clear text when the endpoint is not https (plain http only to this machine),
    // the key is not a minisign public key, or the current version is no semantic version.
    // `product` is the first word of every release's trusted comment.
    static Result<Updater> build(std::string endpoint, std::string_view public_key,
                                 std::string_view product, std::string_view current_version);

    // Nothing when no newer version is offered; an error text for every failed request and every
    // answer that is not 204 or a valid manifest.
    Result<std::optional<OfferedUpdate>> check() const;

    // The package's bytes once its signature holds against the configured key and its trusted
    // comment names exactly the offered version.
    Result<std::string> download(const OfferedUpdate& update) const;

    // Replaces the installed files with the package's, runs `cleanup`, starts the new executable
    // with the same arguments and ends the process with 0. Returns only when the seam's end
    // returns (tests) or with an error text, after which the old program is whole again.
    // Where updates are setup programs (Windows), the package is the setup: it is saved where
    // only the user can change it, `cleanup` runs, the setup starts silently, told to start the
    // program again once it has installed, and the process ends with 0.
    Result<void> install(std::string_view package, const std::function<void()>& cleanup,
                         const InstallSeam& seam) const;

  private:
    Result<void> start_setup_program(std::string_view package, const std::function<void()>& cleanup,
                                     const InstallSeam& seam) const;

    Updater(std::string endpoint, MinisignPublicKey key, std::string product, SemVer current,
            std::string current_text)
        : endpoint_(std::move(endpoint)),
          key_(key),
          product_(std::move(product)),
          current_(std::move(current)),
          current_text_(std::move(current_text)) {}

    std::string endpoint_;
    MinisignPublicKey key_;
    std::string product_;
    SemVer current_;
    std::string current_text_;
};

}  // namespace korvane
