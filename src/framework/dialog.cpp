/*
 * Serves the dialog:message page operation by turning its arguments into a MessageDialog. It shows
 * dialogs by posting the work to the core's main loop, where the backend shows the box and later
 * calls the answer.
 */
#include "framework/dialog.hpp"

#include "framework/app_core.hpp"
#include "framework/page_scripts.hpp"

namespace korvane::framework {

Result<void> DialogPlugin::initialize(AppHandle& app, const Json& /*settings*/) {
    core_ = app.core().get();
    return {};
}

std::string_view DialogPlugin::page_script() const {
    return DIALOG_PAGE_SCRIPT;
}

bool DialogPlugin::call(AppHandle& app, std::string_view operation, const CommandCall& call,
                        Responder& respond) {
    if (operation != "message") {
        return false;
    }
    auto message = call.required_text("message");
    auto title = call.optional_text("title");
    auto kind = call.optional_text("kind");
    auto buttons = call.optional_text("buttons");
    // The optional arguments are checked before message, so a wrongly typed title is reported even
    // when message is missing too.
    for (const auto* argument : {&title, &kind, &buttons}) {
        if (!*argument) {
            respond(std::unexpected(argument->error()));
            return true;
        }
    }
    if (!message) {
        respond(std::unexpected(message.error()));
        return true;
    }
    // An absent or unknown kind falls back to info, any buttons value other than ok_cancel gives
    // ok, and a missing or null title uses the package name.
    MessageDialog dialog{
        .title = title->value_or(app.package_info().name),
        .message = *message,
        .kind = *kind == "warning" ? MessageKind::warning
                : *kind == "error" ? MessageKind::error
                                   : MessageKind::info,
        .buttons = *buttons == "ok_cancel" ? MessageButtons::ok_cancel : MessageButtons::ok,
    };
    show(std::move(dialog), [respond](bool ok) { respond(Json(ok)); });
    return true;
}

void DialogPlugin::show(MessageDialog dialog, std::function<void(bool)> answer) const {
    // The task holds a shared reference to the core, so the core stays alive until the posted task
    // has run. If the post is refused, the answer is never called.
    auto shown =
        core_->post([core = core_->shared_from_this(), dialog = std::move(dialog),
                     answer = std::move(answer)] { core->backend().show_message(dialog, answer); });
    (void)shown;  // without a loop there is no one to ask
}

}  // namespace korvane::framework
