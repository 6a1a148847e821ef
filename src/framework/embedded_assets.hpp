#pragma once
// The local page's files, compiled into the program: each stored as one zlib stream (RFC 1950)
// and inflated when it is served, and the hash sources of the page's scripts that go into the
// security policy of every HTML document served from the table.
//
// tools/embed-assets.mjs writes the table of a folder as a C++ source at build time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace korvane::framework {

struct EmbeddedFile {
    std::string_view path;  // "/index.html", "/assets/index-3f2a.js"
    std::size_t size;       // of the file itself
    std::span<const std::uint8_t> zlib;
};

class EmbeddedAssets {
  public:
    EmbeddedAssets() = default;
    EmbeddedAssets(std::span<const EmbeddedFile> files, std::vector<std::string> script_hashes)
        : files_(files), script_hashes_(std::move(script_hashes)) {}

    std::vector<std::string_view> paths() const;
    bool contains(std::string_view path) const;
    // The file's bytes, inflated; an error when the stream is damaged or inflates to another
    // size than the file's.
    Result<std::string> read(std::string_view path) const;
    const std::vector<std::string>& script_hashes() const { return script_hashes_; }

  private:
    std::span<const EmbeddedFile> files_;
    std::vector<std::string> script_hashes_;
};

// What the framework answers for a request of local content.
struct LocalResponse {
    int status = 200;
    std::string mime_type;
    std::string body;
    // Sent as Content-Security-Policy with HTML documents only.
    std::string content_security_policy;
};

// The policy of an HTML document: the configured policy plus "script-src 'self'" and the
// hash sources.
std::string document_policy(std::string_view policy, const std::vector<std::string>& hashes);

// The answer for the path of a local address ("/" is "/index.html"; query and fragment are not
// part of the path): the file with its type, and the policy for HTML; 404 for any other path.
LocalResponse serve_local(const EmbeddedAssets& assets, std::string_view policy,
                          std::string_view path);

}  // namespace korvane::framework
