#include "framework/gtk/page_bridge.hpp"

#include <fmt/format.h>

#include <memory>

#include "framework/json.hpp"

namespace korvane::framework::gtk {
namespace {

// A reply the page waits for, with the script context its answer is made in. Answered and
// released on the main thread, like every object of the web view.
class PendingReply {
  public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(GObjectPtr<JSCContext>::share(context)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() { webkit_script_message_reply_unref(reply_); }

    void send(const std::string& text) const {
        auto value =
            GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context_.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply_, value.get());
    }

  private:
    WebKitScriptMessageReply* reply_;
    GObjectPtr<JSCContext> context_;
};

void refuse(WebKitScriptMessageReply* reply, const char* why) {
    webkit_script_message_reply_return_error_message(reply, why);
}

}  // namespace

PageBridge::PageBridge(WebKitWebView* view, const std::string& page_script, Receive receive,
                       RunOnMain run_on_main)
    : view_(view),
      content_(GObjectPtr<WebKitUserContentManager>::share(
          webkit_web_view_get_user_content_manager(view))),
      receive_(std::move(receive)),
      run_on_main_(std::move(run_on_main)) {
    const std::string source = transport_.script() + "\n" + page_script;
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);

    const std::string handler(MESSAGE_HANDLER);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content_.get(), handler.c_str(), nullptr);
    const std::string signal = "script-message-with-reply-received::" + handler;
    g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(&PageBridge::on_message), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&PageBridge::on_load_changed), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(&PageBridge::on_uri_changed), this);
}

PageBridge::~PageBridge() {
    g_signal_handlers_disconnect_by_data(content_.get(), this);
    g_signal_handlers_disconnect_by_data(view_, this);
}

void PageBridge::deliver_event(const std::string& event, const std::string& payload_json) {
    const std::string script =
        fmt::format("window.__KORVANE_DISPATCH__ && window.__KORVANE_DISPATCH__({}, {});",
                    Json(event).dump(), payload_json);
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

gboolean PageBridge::on_message(WebKitUserContentManager* /*content*/, JSCValue* message,
                                WebKitScriptMessageReply* reply, gpointer self) {
    auto& bridge = *static_cast<PageBridge*>(self);
    if (!jsc_value_is_string(message)) {
        refuse(reply, "not a request of the page bridge");
        return TRUE;
    }
    char* text = jsc_value_to_string(message);
    const std::string posted(text);
    g_free(text);
    const auto request = bridge.transport_.request_of(posted);
    if (!request) {
        refuse(reply, "not a request of the top document");
        return TRUE;
    }
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    bridge.receive_(
        bridge.page_address_, *request,
        [pending, run_on_main = bridge.run_on_main_](std::string answer) {
            run_on_main([pending, answer = std::move(answer)] { pending->send(answer); });
        });
    return TRUE;
}

void PageBridge::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto& bridge = *static_cast<PageBridge*>(self);
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            bridge.provisional_ = true;
            break;
        case WEBKIT_LOAD_COMMITTED:
            bridge.provisional_ = false;
            bridge.page_address_ = webkit_web_view_get_uri(view);
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
        case WEBKIT_LOAD_FINISHED:  // also after a navigation that failed before committing
            bridge.provisional_ = false;
            break;
    }
}

void PageBridge::on_uri_changed(WebKitWebView* view, GParamSpec* /*property*/, gpointer self) {
    auto& bridge = *static_cast<PageBridge*>(self);
    const char* address = webkit_web_view_get_uri(view);
    if (!bridge.provisional_ && address != nullptr) {
        bridge.page_address_ = address;  // the document's own change (history, fragment)
    }
}

}  // namespace korvane::framework::gtk
