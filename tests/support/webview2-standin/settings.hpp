#pragma once
// The web view's settings: each is kept as the caller sets it and read back, with the
// runtime's defaults (all on). Of them the stand-in acts only on IsWebMessageEnabled: with it
// off, the page's messages do not reach the caller.

#include "com_object.hpp"

namespace korvane::standin {

class Settings : public ComObject<ICoreWebView2Settings> {
  public:
    Settings() : ComObject({&IID_ICoreWebView2Settings}) {}
    bool web_messages_enabled() const { return web_message_ != FALSE; }

// One setting: its getter and setter over a member.
#define STANDIN_SETTING(name, member)                            \
    HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override { \
        return give(value, (member));                            \
    }                                                            \
    HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {  \
        (member) = value;                                        \
        return S_OK;                                             \
    }
    STANDIN_SETTING(IsScriptEnabled, script_)
    STANDIN_SETTING(IsWebMessageEnabled, web_message_)
    STANDIN_SETTING(AreDefaultScriptDialogsEnabled, script_dialogs_)
    STANDIN_SETTING(IsStatusBarEnabled, status_bar_)
    STANDIN_SETTING(AreDevToolsEnabled, dev_tools_)
    STANDIN_SETTING(AreDefaultContextMenusEnabled, context_menus_)
    STANDIN_SETTING(AreHostObjectsAllowed, host_objects_)
    STANDIN_SETTING(IsZoomControlEnabled, zoom_control_)
    STANDIN_SETTING(IsBuiltInErrorPageEnabled, error_page_)
#undef STANDIN_SETTING

  private:
    BOOL script_ = TRUE;
    BOOL web_message_ = TRUE;
    BOOL script_dialogs_ = TRUE;
    BOOL status_bar_ = TRUE;
    BOOL dev_tools_ = TRUE;
    BOOL context_menus_ = TRUE;
    BOOL host_objects_ = TRUE;
    BOOL zoom_control_ = TRUE;
    BOOL error_page_ = TRUE;
};

}  // namespace korvane::standin
