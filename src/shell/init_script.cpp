#include "shell/init_script.hpp"

#include <nlohmann/json.hpp>

#include "platform/env.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"

namespace korvane {
namespace {

constexpr std::string_view COOKIE_ATTRIBUTES = "; path=/; SameSite=Lax; max-age=31536000; Secure";
constexpr std::string_view BOX_ID_PREFIX = "box-";
constexpr std::size_t BOX_ID_LENGTH = 12;

std::string trimmed_env(std::string_view name) {
    auto value = env_var(name);
    return value ? std::string(trim(*value)) : std::string();
}

std::string trimmed_file(const std::filesystem::path& path) {
    auto content = read_file(path);
    if (!content || !is_valid_utf8(*content)) {
        return {};
    }
    return std::string(trim(*content));
}

// A JSON value as compact text; `fallback` when it cannot be written (a text that is not
// UTF-8), so the script stays valid either way.
std::string compact_json(const nlohmann::ordered_json& value, std::string_view fallback) {
    try {
        return value.dump();
    } catch (const nlohmann::ordered_json::exception&) {
        return std::string(fallback);
    }
}

std::string cookie_statement(std::string_view name, std::string_view value) {
    std::string out = "try { document.cookie = '";
    out += name;
    out += '=';
    out += value;
    out += COOKIE_ATTRIBUTES;
    out += "'; } catch (e) {} ";
    return out;
}

}  // namespace

std::string device_name(const std::filesystem::path& hostname_file) {
    for (const std::string_view variable : {"COMPUTERNAME", "HOSTNAME"}) {
        if (std::string name = trimmed_env(variable); !name.empty()) {
            return name;
        }
    }
    if (std::string name = trimmed_file(hostname_file); !name.empty()) {
        return name;
    }
    return std::string(DEVICE_NAME_FALLBACK);
}

bool has_box_id_form(std::string_view box_id) {
    if (box_id.size() != BOX_ID_LENGTH || !box_id.starts_with(BOX_ID_PREFIX)) {
        return false;
    }
    for (const char c : box_id.substr(BOX_ID_PREFIX.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string app_init_script(std::string_view device_name,
                            const std::optional<std::string>& box_id) {
    // The box id goes into a quoted script text unescaped, which the form test makes safe.
    const bool usable_box = box_id && has_box_id_form(*box_id);
    std::string script =
        "(function () { window.__KORVANE_DESKTOP = true; window.__KORVANE_DEVICE_NAME = ";
    script += compact_json(std::string(device_name), "\"\"");
    script += "; ";
    script += cookie_statement("korvane_client", "desktop");
    script += cookie_statement("korvane_box", usable_box ? std::string_view(*box_id) : "none");
    script += "})();";
    return script;
}

std::string local_handoff_script(const LocalHandoff& handoff) {
    nlohmann::ordered_json object;
    object["url"] = handoff.url;
    object["jwt"] = handoff.jwt;
    object["boxId"] = handoff.box_id;
    return "window.__KORVANE_LOCAL = " + compact_json(object, "null") + ";";
}

std::string window_init_script(std::string_view device_name,
                               const std::optional<std::string>& box_id,
                               const std::optional<LocalHandoff>& handoff) {
    std::string script = app_init_script(device_name, box_id);
    if (handoff) {
        script += '\n';
        script += local_handoff_script(*handoff);
    }
    return script;
}

}  // namespace korvane
