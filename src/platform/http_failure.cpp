#include "platform/http_failure.hpp"

#include <fmt/format.h>

namespace korvane {

Result<void> check_http_transport_parts(const std::string& url, std::string_view scheme,
                                        std::string_view host) {
    const bool loopback =
        host == "127.0.0.1" || host == "[::1]" || host == "::1" || host == "localhost";
    if (scheme == "https" || (scheme == "http" && loopback)) {
        return {};
    }
    return fail(fmt::format("{}: nur https ist erlaubt", url));
}

std::unexpected<std::string> invalid_http_address(const std::string& url) {
    return fail(fmt::format("{} ist keine gueltige Adresse", url));
}

std::unexpected<std::string> http_failure(const std::string& url, HttpFailure failure,
                                          const HttpLimits& limits) {
    switch (failure) {
        case HttpFailure::name_not_resolved:
            return fail(fmt::format("{}: Servername unbekannt", url));
        case HttpFailure::connect:
            return fail(fmt::format("{}: keine Verbindung zum Server", url));
        case HttpFailure::tls:
            return fail(
                fmt::format("{}: TLS-Verbindung fehlgeschlagen (Zertifikat ungueltig oder "
                            "nicht vertrauenswuerdig)",
                            url));
        case HttpFailure::timeout:
            return fail(fmt::format("{}: Zeitlimit ueberschritten", url));
        case HttpFailure::too_large:
            return fail(
                fmt::format("{}: Antwort groesser als {} Bytes", url, limits.max_body_bytes));
        case HttpFailure::redirect_not_https:
            return fail(
                fmt::format("{}: Weiterleitung auf eine Adresse ohne https abgelehnt", url));
        case HttpFailure::too_many_redirects:
            return fail(fmt::format("{}: mehr als {} Weiterleitungen", url, HTTP_MAX_REDIRECTS));
    }
    return fail(fmt::format("{}: Anfrage fehlgeschlagen", url));
}

std::unexpected<std::string> http_failure(const std::string& url, std::string_view detail) {
    return fail(fmt::format("{}: {}", url, detail));
}

}  // namespace korvane
