#pragma once
// A server's or a proxy's request for credentials (ICoreWebView2_10's
// BasicAuthenticationRequested): the event's arguments and the response the handler fills in.

#include <string>

#include "com_object.hpp"
#include "deferral.hpp"

namespace korvane::standin {

class BasicAuthenticationResponse : public ComObject<ICoreWebView2BasicAuthenticationResponse> {
  public:
    BasicAuthenticationResponse();
    const std::wstring& user_name() const { return user_name_; }
    const std::wstring& password() const { return password_; }

    HRESULT STDMETHODCALLTYPE get_UserName(LPWSTR* user_name) override;
    HRESULT STDMETHODCALLTYPE put_UserName(LPCWSTR user_name) override;
    HRESULT STDMETHODCALLTYPE get_Password(LPWSTR* password) override;
    HRESULT STDMETHODCALLTYPE put_Password(LPCWSTR password) override;

  private:
    std::wstring user_name_;
    std::wstring password_;
};

class BasicAuthenticationRequestedArgs
    : public ComObject<ICoreWebView2BasicAuthenticationRequestedEventArgs>,
      public Deferrable {
  public:
    // `uri`: the address asking, a proxy's own for a proxy; `challenge`: its
    // WWW-Authenticate or Proxy-Authenticate header.
    BasicAuthenticationRequestedArgs(std::wstring uri, std::wstring challenge);
    const BasicAuthenticationResponse& response() const { return *response_.Get(); }
    bool cancelled() const { return cancel_ != FALSE; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE get_Challenge(LPWSTR* challenge) override;
    HRESULT STDMETHODCALLTYPE
    get_Response(ICoreWebView2BasicAuthenticationResponse** response) override;
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        return take_deferral(deferral);
    }

  private:
    std::wstring uri_;
    std::wstring challenge_;
    Microsoft::WRL::ComPtr<BasicAuthenticationResponse> response_ =
        make<BasicAuthenticationResponse>();
    BOOL cancel_ = FALSE;
};

}  // namespace korvane::standin
