#pragma once
// The mock service (tests/support/mock-service/server.mjs) for one test: a real HTTP server on
// 127.0.0.1 that plays the korvane service's pages, the unpair notification, the root-file-
// system download, the update endpoint and the Node.js release site, and records what it was sent.
// Started on a port of the system's choosing; stopped with SIGTERM when the fixture goes. A
// test built for Windows reaches it as well: it runs on this machine (support/host_program.hpp).
//
// The fixture gives up (a message on standard error, then abort) when the server cannot be
// started or asked, like the WSL emulator's fixture: that is a broken test set-up, not a
// result.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "support/server_process.hpp"

namespace korvane::testing {

struct MockServiceOptions {
    // Served at GET /api/desktop/rootfs/{version} (after a redirect); without it that is 404.
    std::optional<std::filesystem::path> rootfs{};
    // Served as /dist/v{V}/{file} from DIR/v{V}/{file}; see make_node_release.
    std::optional<std::filesystem::path> node_dist{};
    // GET /api/desktop/rootfs/{version} answers 500. curl's --retry repeats a 500, so a
    // download with the desktop's arguments takes its retry delays before it fails.
    bool fail_rootfs = false;
    // POST /api/boxes/unpair answers 500; it is recorded all the same.
    bool fail_unpair = false;
    // The update endpoint /api/desktop/update/{target}/{arch}/{current} offers this version
    // with the package and its .minisig file below (all three or none); without it the
    // endpoint answers 204.
    std::optional<std::string> update_version{};
    std::optional<std::filesystem::path> update_package{};
    std::optional<std::filesystem::path> update_signature{};
    // The update endpoint answers 200 with this file's content instead.
    std::optional<std::filesystem::path> update_manifest{};
    // Serves HTTPS with this PEM certificate and key (see make_tls_certificate).
    std::optional<std::filesystem::path> tls_certificate{};
    std::optional<std::filesystem::path> tls_key{};
};

// A self-signed certificate for 127.0.0.1 and localhost, valid for a day, and its key:
// DIR/cert.pem and DIR/key.pem. A client that takes the certificate as its trust anchor
// trusts the mock service.
struct TlsFiles {
    std::filesystem::path certificate;
    std::filesystem::path key;
};
TlsFiles make_tls_certificate(const std::filesystem::path& dir);

class MockService {
  public:
    explicit MockService(MockServiceOptions options = {});
    MockService(const MockService&) = delete;
    MockService& operator=(const MockService&) = delete;
    ~MockService();

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT" (https with TLS), without a trailing "/".
    std::string url() const;

    // Every request received so far except those to /__requests, oldest first, as the JSON
    // array the server gives: objects with "method", "path", "query" (without "?"),
    // "headers" (names in lower case), "body" (text), "json" (the body parsed, or null),
    // "route" ("page", "unpair", "rootfs", "rootfs-file", "update", "update-file",
    // "node-dist", "unknown") and, for "rootfs", "version", for "update", "target", "arch" and
    // "current_version".
    std::string requests_text() const;
    nlohmann::json requests() const;
    // Forgets the requests recorded so far.
    void clear_requests() const;

  private:
    // curl's arguments for /__requests: the options, then `args`, then the address.
    std::vector<std::string> curl_args(std::vector<std::string> args) const;

    std::optional<ServerProcess> server_;
    std::uint16_t port_ = 0;
    std::optional<std::filesystem::path> tls_certificate_;
};

// Builds DIR/vVERSION/node-vVERSION-linux-x64.tar.gz (its bin/node runs /usr/bin/node) and
// DIR/vVERSION/SHASUMS256.txt in the release site's form; with `bad_sum` the archive's line
// holds a wrong digest. Gives the archive's path.
std::filesystem::path make_node_release(const std::filesystem::path& dir, std::string_view version,
                                        bool bad_sum = false);

// Writes BIN_DIR/curl, a wrapper that turns arguments beginning with `from_origin` (followed by
// "/", "?", "#" or nothing) into `to_origin` and the rest, then runs /usr/bin/curl with all
// arguments in their order. Gives the wrapper's path.
std::filesystem::path write_curl_redirect(const std::filesystem::path& bin_dir,
                                          std::string_view from_origin, std::string_view to_origin);

}  // namespace korvane::testing
