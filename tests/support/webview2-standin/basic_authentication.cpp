#include "basic_authentication.hpp"

namespace korvane::standin {

BasicAuthenticationResponse::BasicAuthenticationResponse()
    : ComObject({&IID_ICoreWebView2BasicAuthenticationResponse}) {}

HRESULT BasicAuthenticationResponse::get_UserName(LPWSTR* user_name) {
    return give_text(user_name, user_name_);
}

HRESULT BasicAuthenticationResponse::put_UserName(LPCWSTR user_name) {
    return take_text(user_name_, user_name);
}

HRESULT BasicAuthenticationResponse::get_Password(LPWSTR* password) {
    return give_text(password, password_);
}

HRESULT BasicAuthenticationResponse::put_Password(LPCWSTR password) {
    return take_text(password_, password);
}

BasicAuthenticationRequestedArgs::BasicAuthenticationRequestedArgs(std::wstring uri,
                                                                   std::wstring challenge)
    : ComObject({&IID_ICoreWebView2BasicAuthenticationRequestedEventArgs}),
      uri_(std::move(uri)),
      challenge_(std::move(challenge)) {}

HRESULT BasicAuthenticationRequestedArgs::get_Uri(LPWSTR* uri) {
    return give_text(uri, uri_);
}

HRESULT BasicAuthenticationRequestedArgs::get_Challenge(LPWSTR* challenge) {
    return give_text(challenge, challenge_);
}

HRESULT BasicAuthenticationRequestedArgs::get_Response(
    ICoreWebView2BasicAuthenticationResponse** response) {
    return give_object<ICoreWebView2BasicAuthenticationResponse>(response, response_.Get());
}

HRESULT BasicAuthenticationRequestedArgs::get_Cancel(BOOL* cancel) {
    return give(cancel, cancel_);
}

HRESULT BasicAuthenticationRequestedArgs::put_Cancel(BOOL cancel) {
    return take(cancel_, cancel);
}

}  // namespace korvane::standin
