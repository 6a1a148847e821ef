// On Windows an update is the new version's setup program: a whole round against the mock
// service, in which a small program of the build (setup_standin.cpp) plays the setup and writes
// down how it was started. The signed setup is saved in a folder of its own that only the user
// may change, the clean-up runs, the setup starts silently with what it needs to start the
// program again, and the process is ended with 0. A refused download starts nothing; a setup
// that cannot start is an error text, ends nothing and leaves no folder behind.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/executable.hpp"
#include "platform/paths.hpp"
#include "support/eventually.hpp"
#include "support/mock_service.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/update_release.hpp"
#include "updater/updater.hpp"

namespace korvane {
namespace {
namespace fs = std::filesystem;
using testing::MockService;
using testing::read_text;
using testing::sign_file;
using testing::SigningKeys;
using testing::TempDir;
using testing::write_text;

// The allowing access entries of a file or folder: "SID mask" each.
std::vector<std::string> allowed_access(const fs::path& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        ADD_FAILURE() << "no security information for " << path;
        return {};
    }
    std::vector<std::string> allowed;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry) ||
            static_cast<ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            continue;
        }
        wchar_t* sid = nullptr;
        ConvertSidToStringSidW(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart, &sid);
        allowed.push_back(
            fmt::format("{} {:#x}", path_text(sid), static_cast<ACCESS_ALLOWED_ACE*>(entry)->Mask));
        LocalFree(sid);
    }
    LocalFree(descriptor);
    return allowed;
}

std::string current_user_sid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    alignas(TOKEN_USER) char buffer[256];
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    wchar_t* sid = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid);
    std::string text = path_text(sid);
    LocalFree(sid);
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

class SetupProgramUpdate : public ::testing::Test {
  protected:
    TempDir dir;
    SigningKeys keys = testing::make_signing_keys(dir / "keys");
    fs::path setup = dir / "korvane-setup-0.2.0.exe";
    fs::path record = dir / "started";
    testing::ScopedEnv env;
    std::vector<int> ended;
    bool cleaned_up = false;

    void SetUp() override {
        const auto self = current_executable();
        ASSERT_TRUE(self) << self.error();
        fs::copy_file(self->parent_path() / SETUP_STANDIN_NAME, setup);
        env.set("KORVANE_SETUP_STANDIN_RECORD", path_text(record));
    }
    // The saved setup's folder is left to the setup; the test clears it.
    static void remove_saved(const fs::path& saved) {
        std::error_code ignored;
        fs::remove_all(saved.parent_path(), ignored);
    }

    // One update round as the program runs it: check, signed download, install.
    Result<void> round(const fs::path& served, const fs::path& signature,
                       std::string_view version = "0.2.0") {
        const MockService service({.update_version = std::string(version),
                                   .update_package = served,
                                   .update_signature = signature});
        auto updater = Updater::build(
            service.url() + "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}",
            keys.setting(), "korvane", "0.1.45");
        if (!updater) {
            return std::unexpected(updater.error());
        }
        auto offered = updater->check();
        if (!offered || !*offered) {
            return fail(offered ? "nothing offered" : offered.error());
        }
        auto bytes = updater->download(**offered);
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        const InstallSeam seam{.executable = dir / "installed/korvane-desktop.exe",
                               .arguments = {"--minimized"},
                               .end_process = [this](int code) { ended.push_back(code); }};
        return updater->install(
            *bytes,
            [this] {
                cleaned_up = true;
                write_text(fs::path(record) += ".cleaned-up", "");
            },
            seam);
    }

    std::optional<std::vector<std::string>> wait_for_start() {
        if (!testing::eventually([&] { return fs::exists(record); }, std::chrono::seconds(10))) {
            return std::nullopt;
        }
        return lines_of(read_text(record));
    }
};

TEST_F(SetupProgramUpdate, StartsTheSignedSetupSilentlyFromAPrivateFolderAndEnds) {
    const auto result = round(setup, sign_file(keys, setup, "korvane 0.2.0"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(ended, std::vector<int>{0});

    const auto started = wait_for_start();
    ASSERT_TRUE(started) << "the setup program did not start";
    ASSERT_EQ(started->size(), 4U);
    EXPECT_EQ((*started)[0], "cleaned-up");
    EXPECT_EQ(std::vector(started->begin() + 2, started->end()),
              (std::vector<std::string>{"/S", "/RELAUNCH"}));

    // A copy of the downloaded bytes, in a new folder of the user's temporary folder.
    const fs::path saved = path_of_text((*started)[1]);
    EXPECT_EQ(saved.filename(), "korvane-setup.exe");
    EXPECT_EQ(fs::canonical(saved.parent_path().parent_path()),
              fs::canonical(fs::temp_directory_path()));
    EXPECT_EQ(read_text(saved), read_text(setup));
    // The folder and the file allow the user and no one else: a folder of the temporary
    // folder's own rights lets everyone read it (Wine's "S-1-1-0 0x1200a9"). Wine adds the
    // system's entry to the one it was given (docs/windows.md), and is allowed that here.
    const std::string user = current_user_sid() + " 0x1f01ff";
    for (const fs::path& path : {saved.parent_path(), saved}) {
        const auto allowed = allowed_access(path);
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), user), allowed.end()) << path;
        for (const std::string& entry : allowed) {
            EXPECT_TRUE(entry == user || entry == "S-1-5-18 0x1f01ff") << path << ": " << entry;
        }
    }
    remove_saved(saved);
}

TEST_F(SetupProgramUpdate, ARefusedSetupIsNotStartedAndOneThatCannotStartIsAnError) {
    const SigningKeys other = testing::make_signing_keys(dir / "other");
    const fs::path other_setup = dir / "other/korvane-setup-0.2.0.exe";
    fs::copy_file(setup, other_setup);
    const fs::path good = dir / "good.minisig";
    fs::copy_file(sign_file(keys, setup, "korvane 0.2.0"), good);
    const fs::path damaged = dir / "damaged.exe";
    std::string bytes = read_text(setup);
    bytes[bytes.size() / 2] ^= 0x20;
    write_text(damaged, bytes);
    // Signed and offered rightly, but no Windows program: the Linux form of a package.
    write_text(dir / "release/korvane-desktop", "#!/bin/sh\n");
    const fs::path archive =
        testing::make_package(dir / "release", {"korvane-desktop"}, dir / "korvane-0.2.0.tar");

    struct Case {
        std::string name;
        fs::path served;
        fs::path signature;
        std::string error;  // a part of it
        bool cleaned_up;
    };
    const Case cases[] = {
        {"signed by another key", setup, sign_file(other, other_setup, "korvane 0.2.0"),
         "Signatur von einem anderen Schluessel", false},
        {"signed for another version", setup, sign_file(keys, setup, "korvane 0.1.46"),
         "Signatur gilt fuer \"korvane 0.1.46\", nicht fuer \"korvane 0.2.0\"", false},
        {"damaged on the way", damaged, good, "Signatur passt nicht zum Paket", false},
        {"not a program", archive, sign_file(keys, archive, "korvane 0.2.0"),
         "\\korvane-setup.exe startet nicht: ", true},
    };
    for (const Case& c : cases) {
        cleaned_up = false;
        const auto result = round(c.served, c.signature);
        ASSERT_FALSE(result) << c.name;
        const std::size_t at = result.error().find(c.error);
        EXPECT_NE(at, std::string::npos) << c.name << ": " << result.error();
        EXPECT_EQ(cleaned_up, c.cleaned_up) << c.name;
        EXPECT_TRUE(ended.empty()) << c.name;
        if (c.cleaned_up && at != std::string::npos) {
            // A setup that did not start leaves no folder behind.
            EXPECT_FALSE(fs::exists(path_of_text(result.error().substr(0, at)))) << c.name;
        }
    }
    EXPECT_FALSE(fs::exists(record)) << "a setup program was started";
}

}  // namespace
}  // namespace korvane
