/*
 * Converts between ConnectorConfig and the JSON text of config.json, and loads and saves that file
 * in the home folder. Parsing passes the text to read_string_record with the twelve KEYS and gets
 * back one field per key, in KEYS order. Those fields are copied into the struct through
 * member-pointer tables indexed in the same order. Serializing walks KEYS in order and writes a
 * flat object. Nothing is cached, so each load reads the file again.
 */
#include "config_store/config_file.hpp"

#include <fmt/format.h>

#include <array>
#include <system_error>

#include "config_store/home.hpp"
#include "config_store/string_record.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace korvane {
namespace {

// The stored keys in their written order, which is also the order of the array form.
constexpr std::array<std::string_view, 12> KEYS = {
    "relayUrl", "boxId",    "connectorToken", "appUrl",        "webUrl", "profile",
    "agentCwd", "proxyUrl", "proxyUsername",  "proxyPassword", "distro", "distroUser"};

// Index of profile in KEYS. Profile is neither required nor optional: it has a default, and null
// is refused.
constexpr std::size_t PROFILE = 5;

// Pointers to the optional fields, by key index (nullptr for the required ones and profile).
constexpr std::array<std::optional<std::string> ConnectorConfig::*, KEYS.size()> OPTIONAL_FIELDS = {
    nullptr,
    nullptr,
    nullptr,
    &ConnectorConfig::app_url,
    &ConnectorConfig::web_url,
    nullptr,
    &ConnectorConfig::agent_cwd,
    &ConnectorConfig::proxy_url,
    &ConnectorConfig::proxy_username,
    &ConnectorConfig::proxy_password,
    &ConnectorConfig::distro,
    &ConnectorConfig::distro_user};

// These are the first three KEYS entries. Both parse and serialize rely on index i here matching
// KEYS[i].
constexpr std::array<std::string ConnectorConfig::*, 3> REQUIRED_FIELDS = {
    &ConnectorConfig::relay_url, &ConnectorConfig::box_id, &ConnectorConfig::connector_token};

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

std::string error_text(const std::filesystem::path& path, const SysError& error) {
    return fmt::format("{}: {}", display_path(path), error.text());
}

}  // namespace

std::optional<ConnectorConfig> parse_config(std::string_view text) {
    auto fields = read_string_record(text, KEYS);
    if (!fields) {
        return std::nullopt;
    }
    using State = RecordField::State;
    ConnectorConfig config;
    for (std::size_t i = 0; i < REQUIRED_FIELDS.size(); ++i) {
        // A required key that is absent or null rejects the whole file.
        if ((*fields)[i].state != State::text) {
            return std::nullopt;
        }
        config.*REQUIRED_FIELDS[i] = std::move((*fields)[i].value);
    }
    // An absent profile keeps the struct default, local, while an explicit null rejects the file.
    switch ((*fields)[PROFILE].state) {
        case State::null:
            return std::nullopt;
        case State::text:
            config.profile = std::move((*fields)[PROFILE].value);
            break;
        case State::absent:
            break;
    }
    // Null and absent optional keys both leave the field unset. Required slots and profile hold
    // nullptr here and are skipped.
    for (std::size_t i = 0; i < KEYS.size(); ++i) {
        if (OPTIONAL_FIELDS[i] != nullptr && (*fields)[i].state == State::text) {
            config.*OPTIONAL_FIELDS[i] = std::move((*fields)[i].value);
        }
    }
    return config;
}

std::string serialize_config(const ConnectorConfig& config) {
    std::string out = "{\n";
    bool first = true;
    for (std::size_t i = 0; i < KEYS.size(); ++i) {
        const std::string* value = nullptr;
        // Required fields and profile are always written, even when empty, so empty strings in an
        // unpaired config are written out too.
        if (i < REQUIRED_FIELDS.size()) {
            value = &(config.*REQUIRED_FIELDS[i]);
        } else if (i == PROFILE) {
            value = &config.profile;
        } else if (const auto& optional = config.*OPTIONAL_FIELDS[i]) {
            value = &*optional;
        }
        // Unset optional fields are left out instead of being written as null.
        if (value == nullptr) {
            continue;
        }
        if (!first) {
            out += ",\n";
        }
        first = false;
        out += "  ";
        append_json_string(out, KEYS[i]);
        out += ": ";
        append_json_string(out, *value);
    }
    out += "\n}\n";
    return out;
}

std::optional<ConnectorConfig> load_config() {
    auto text = read_file(config_path());
    if (!text) {
        return std::nullopt;
    }
    return parse_config(*text);
}

// A readable, valid file whose connectorToken is empty, for example, counts as not paired and
// yields nothing.
std::optional<ConnectorConfig> load_paired_config() {
    auto config = load_config();
    if (config && config->is_paired()) {
        return config;
    }
    return std::nullopt;
}

Result<std::filesystem::path> save_config(const ConnectorConfig& config) {
    const auto home = home_dir();
    std::error_code ec;
    // Creates the home folder and any missing parents. An error here returns before anything is
    // written.
    std::filesystem::create_directories(home, ec);
    if (ec) {
        return fail(error_text(home, SysError::from(ec)));
    }
    // Built from the home_dir result just created instead of config_path, which would resolve
    // KORVANE_HOME a second time.
    const auto path = home / "config.json";
    if (auto written = write_private_file_atomically(path, serialize_config(config)); !written) {
        return fail(error_text(path, written.error()));
    }
    return path;
}

}  // namespace korvane
