#include "framework/opener.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "framework/app_core.hpp"
#include "framework/page_scripts.hpp"
#include "framework/url_pattern.hpp"

namespace korvane::framework {

Result<void> OpenerPlugin::initialize(AppHandle& app, const Json& /*settings*/) {
    core_ = app.core().get();
    return {};
}

std::string_view OpenerPlugin::page_script() const {
    return OPENER_PAGE_SCRIPT;
}

bool OpenerPlugin::call(AppHandle& app, std::string_view operation, const CommandCall& call,
                        Responder& respond) {
    if (operation != "open_url") {
        return false;
    }
    auto address = call.required_text("url");
    if (!address) {
        respond(std::unexpected(address.error()));
        return true;
    }
    const auto& scope = app.context().opener_scope;
    if (std::ranges::none_of(
            scope, [&](const std::string& pattern) { return glob_match(pattern, *address); })) {
        respond(
            std::unexpected(fmt::format("{} liegt ausserhalb des erlaubten Bereichs", *address)));
        return true;
    }
    auto opened = open_url(*address);
    respond(opened ? CommandReply(Json(nullptr)) : CommandReply(std::unexpected(opened.error())));
    return true;
}

Result<void> OpenerPlugin::open_url(const std::string& address) const {
    Result<void> opened;
    if (auto ran = core_->run_and_wait([&] { opened = core_->backend().open_url(address); });
        !ran) {
        return ran;
    }
    return opened;
}

Result<void> OpenerPlugin::open_path(const std::filesystem::path& path) const {
    Result<void> opened;
    if (auto ran = core_->run_and_wait([&] { opened = core_->backend().open_path(path); }); !ran) {
        return ran;
    }
    return opened;
}

}  // namespace korvane::framework
