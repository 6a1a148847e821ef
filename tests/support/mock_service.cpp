#include "support/mock_service.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/run_or_give_up.hpp"

#ifndef MOCK_SERVICE_DIR
#error "MOCK_SERVICE_DIR must name tests/support/mock-service"
#endif

namespace korvane::testing {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view LISTENING = "listening 127.0.0.1:";

[[noreturn]] void give_up(const std::string& reason) {
    std::fprintf(stderr, "MockService: %s\n", reason.c_str());
    std::abort();
}

// A path on this machine, also for a test built for Windows, whose paths have other separators.
std::string script(std::string_view name) {
    return fmt::format("{}/{}", MOCK_SERVICE_DIR, name);
}

std::uint16_t port_of(const std::string& line) {
    if (!line.starts_with(LISTENING)) {
        give_up(fmt::format("unexpected first line \"{}\"", line));
    }
    const char* begin = line.data() + LISTENING.size();
    const char* end = line.data() + line.size();
    std::uint16_t port = 0;
    const auto [rest, error] = std::from_chars(begin, end, port);
    if (error != std::errc() || rest != end || port == 0) {
        give_up(fmt::format("no port in \"{}\"", line));
    }
    return port;
}

}  // namespace

MockService::MockService(MockServiceOptions options) {
    Command command{.program = "node", .args = {script("server.mjs")}};
    if (options.rootfs) {
        command.args.insert(command.args.end(), {"--rootfs", options.rootfs->string()});
    }
    if (options.node_dist) {
        command.args.insert(command.args.end(), {"--node-dist", options.node_dist->string()});
    }
    if (options.fail_rootfs) {
        command.args.emplace_back("--fail-rootfs");
    }
    if (options.fail_unpair) {
        command.args.emplace_back("--fail-unpair");
    }
    const auto text = [](const fs::path& path) { return path.string(); };
    const std::pair<const char*, std::optional<std::string>> file_options[] = {
        {"--update-version", options.update_version},
        {"--update-package", options.update_package.transform(text)},
        {"--update-signature", options.update_signature.transform(text)},
        {"--update-manifest", options.update_manifest.transform(text)},
        {"--tls-cert", options.tls_certificate.transform(text)},
        {"--tls-key", options.tls_key.transform(text)},
    };
    for (const auto& [name, value] : file_options) {
        if (value) {
            command.args.insert(command.args.end(), {name, *value});
        }
    }
    tls_certificate_ = options.tls_certificate;
    server_.emplace(std::move(command));
    port_ = port_of(server_->first_line());
}

MockService::~MockService() = default;

std::string MockService::url() const {
    return fmt::format("{}://127.0.0.1:{}", tls_certificate_ ? "https" : "http", port_);
}

std::vector<std::string> MockService::curl_args(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-fsS", "--max-time", "10"});
    if (tls_certificate_) {
        args.insert(args.begin(), {"--cacert", tls_certificate_->string()});
    }
    args.push_back(fmt::format("{}/__requests", url()));
    return args;
}

std::string MockService::requests_text() const {
    return run_or_give_up(Command{.program = "curl", .args = curl_args({})});
}

nlohmann::json MockService::requests() const {
    const std::string text = requests_text();
    auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_array()) {
        give_up(fmt::format("/__requests is not a JSON array: {}", text));
    }
    return parsed;
}

void MockService::clear_requests() const {
    run_or_give_up(Command{.program = "curl", .args = curl_args({"-X", "DELETE"})});
}

TlsFiles make_tls_certificate(const fs::path& dir) {
    fs::create_directories(dir);
    TlsFiles files{.certificate = dir / "cert.pem", .key = dir / "key.pem"};
    run_or_give_up(Command{
        .program = "openssl",
        .args = {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                 "subjectAltName=IP:127.0.0.1,DNS:localhost", "-addext",
                 "basicConstraints=critical,CA:TRUE", "-keyout", files.key.string(), "-out",
                 files.certificate.string()},
    });
    return files;
}

fs::path make_node_release(const fs::path& dir, std::string_view version, bool bad_sum) {
    std::vector<std::string> args{script("make-node-release.sh"), dir.string(),
                                  std::string(version)};
    if (bad_sum) {
        args.emplace_back("--bad-sum");
    }
    run_or_give_up(Command{.program = "/bin/sh", .args = std::move(args)});
    return dir / fmt::format("v{}", version) / fmt::format("node-v{}-linux-x64.tar.gz", version);
}

fs::path write_curl_redirect(const fs::path& bin_dir, std::string_view from_origin,
                             std::string_view to_origin) {
    run_or_give_up(Command{
        .program = "/bin/sh",
        .args = {script("write-curl-redirect.sh"), bin_dir.string(), std::string(from_origin),
                 std::string(to_origin)},
    });
    return bin_dir / "curl";
}

}  // namespace korvane::testing
