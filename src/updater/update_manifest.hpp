#pragma once
// The update manifest: what the update endpoint answers when it offers a version.
//
//   {
//     "version": "0.1.46",
//     "platforms": {
//       "linux-x86_64": {
//         "url": "https://korvane.com/files/korvane-0.1.46-linux-x86_64.tar",
//         "signature": "<the package's .minisig file, Base64-encoded into one line>"
//       },
//       "windows-x86_64": {
//         "url": "https://korvane.com/files/korvane-setup-0.1.46.exe",
//         "signature": "<the setup program's .minisig file, likewise>"
//       }
//     }
//   }
//
// "version" is a semantic version. "platforms" is keyed "{target}-{arch}" (the same words as in
// the endpoint's path); a manifest may list other platforms, and other members (release notes,
// dates) are allowed and ignored. "url" is an absolute http or https address of the package.
// The manifest itself is not signed: what it names is only trusted once the package's
// signature holds.

#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "updater/semver.hpp"

namespace korvane {

struct UpdateManifest {
    std::string version_text;
    SemVer version;
    std::string package_url;
    // The decoded .minisig file.
    std::string signature;
};

// The manifest's entry for `platform` ("linux-x86_64"), or a text saying what is wrong with it.
Result<UpdateManifest> parse_update_manifest(std::string_view text, std::string_view platform);

}  // namespace korvane
