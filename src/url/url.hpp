#pragma once
// A parsed URL: the serialized form and read access to its parts, under the names that
// browsers' URL objects use (href, protocol, host, pathname, ...).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "url/host.hpp"

namespace korvane::url {

class Url {
  public:
    // The whole URL, serialized.
    std::string_view href() const { return serialization_; }
    // The scheme, lower case, without ":" ("https").
    std::string_view scheme() const {
        return std::string_view(serialization_).substr(0, scheme_end_);
    }
    // The scheme with its ":" ("https:").
    std::string_view protocol() const {
        return std::string_view(serialization_).substr(0, scheme_end_ + 1);
    }
    std::string_view username() const;
    std::string_view password() const;
    // Host and port ("example.com:8080"); empty without a host.
    std::string_view host() const;
    // The host alone; IPv6 addresses with their brackets.
    std::string_view hostname() const { return slice(host_start_, host_end_); }
    // The port as text; empty when there is none or it is the scheme's default.
    std::string_view port() const;
    std::optional<std::uint16_t> port_number() const;
    std::string_view pathname() const { return slice(path_start_, path_end()); }
    // "?" and the query, or empty when the query is absent or empty.
    std::string_view search() const;
    // The query without "?"; nothing when the URL has none (an empty one is "").
    std::optional<std::string_view> query() const;
    // "#" and the fragment, or empty when the fragment is absent or empty.
    std::string_view hash() const;
    std::optional<std::string_view> fragment() const;
    // The serialized origin: "https://example.com:8080" for http, https, ws, wss and ftp
    // (and for blob: URLs of those), "null" for every other URL.
    std::string origin() const;

    // True with any host, the empty host included ("korvane://" has one, "mailto:x" not).
    bool has_host() const { return host_kind_ != HostKind::none; }
    HostKind host_kind() const { return host_kind_; }
    // True for http, https, ws, wss, ftp and file.
    bool is_special() const;
    // A path that is one opaque text rather than segments ("mailto:x", "data:,a").
    bool has_opaque_path() const { return opaque_path_; }

    friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

  private:
    friend class Parser;
    static constexpr std::uint32_t NONE = 0xFFFFFFFFu;

    std::string_view slice(std::uint32_t begin, std::uint32_t end) const {
        return std::string_view(serialization_).substr(begin, end - begin);
    }
    std::uint32_t path_end() const;
    // Where the authority ends: after the port, or after the host without one.
    std::uint32_t authority_end() const;

    // Layout: scheme ":" ["//" [username [":" password] "@"] host [":" port]] ["/."] path
    // ["?" query] ["#" fragment]. Without a host, username_end_, host_start_ and host_end_ sit
    // right after the scheme's ":".
    std::string serialization_;
    std::uint32_t scheme_end_ = 0;  // the ":" after the scheme
    std::uint32_t username_end_ = 0;
    std::uint32_t host_start_ = 0;
    std::uint32_t host_end_ = 0;
    std::uint32_t path_start_ = 0;
    std::uint32_t query_start_ = NONE;     // the "?"
    std::uint32_t fragment_start_ = NONE;  // the "#"
    std::optional<std::uint16_t> port_;
    HostKind host_kind_ = HostKind::none;
    std::uint8_t scheme_type_ = 0;
    bool opaque_path_ = false;
};

// Parses an absolute URL. The error says why not ("invalid port", "relative URL without a
// base", ...).
Result<Url> parse(std::string_view input);
// Parses the input against a base URL, as a link on the base's page is resolved.
Result<Url> parse(std::string_view input, const Url& base);
// The same with the base given as text, which must itself parse.
Result<Url> parse(std::string_view input, std::string_view base);

}  // namespace korvane::url
