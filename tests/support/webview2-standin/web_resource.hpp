#pragma once
// A request for a resource that a filter of the caller's catches, the response the caller
// answers it with (made by the environment's CreateWebResourceResponse), and the event's
// arguments that carry both.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "com_object.hpp"
#include "deferral.hpp"

namespace korvane::standin {

using Headers = std::vector<std::pair<std::wstring, std::wstring>>;

class WebResourceRequest : public ComObject<ICoreWebView2WebResourceRequest> {
  public:
    WebResourceRequest(std::wstring uri, std::wstring method);
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override;
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override;
    HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders**) override {
        return E_NOTIMPL;
    }

  private:
    std::wstring uri_;
    std::wstring method_;
};

// The headers of one response, shared with the response that owns them.
class ResponseHeaders : public ComObject<ICoreWebView2HttpResponseHeaders> {
  public:
    explicit ResponseHeaders(std::shared_ptr<Headers> headers);
    HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override;
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR,
                                         ICoreWebView2HttpHeadersCollectionIterator**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator**) override {
        return E_NOTIMPL;
    }

  private:
    const std::wstring* find(LPCWSTR name) const;
    std::shared_ptr<Headers> headers_;
};

class WebResourceResponse : public ComObject<ICoreWebView2WebResourceResponse> {
  public:
    // `headers`: "Name: value" lines separated by CR LF, as CreateWebResourceResponse takes them.
    WebResourceResponse(IStream* content, int status, std::wstring reason,
                        const std::wstring& headers);
    // What the page receives: status, reason, headers and the content read to its end.
    nlohmann::json received();

    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
    HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override;
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
    HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override;
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;

  private:
    Microsoft::WRL::ComPtr<IStream> content_;
    int status_;
    std::wstring reason_;
    std::shared_ptr<Headers> headers_ = std::make_shared<Headers>();
};

class WebResourceRequestedArgs : public ComObject<ICoreWebView2WebResourceRequestedEventArgs>,
                                 public Deferrable {
  public:
    WebResourceRequestedArgs(Microsoft::WRL::ComPtr<WebResourceRequest> request,
                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
    // The response the caller set; null when it set none (the request then goes on to the
    // network).
    WebResourceResponse* response() const;

    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override;
    // Only a response of the environment's making is taken, as the runtime takes only its own.
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        return take_deferral(deferral);
    }
    HRESULT STDMETHODCALLTYPE
    get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;

  private:
    Microsoft::WRL::ComPtr<WebResourceRequest> request_;
    Microsoft::WRL::ComPtr<WebResourceResponse> response_;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
};

}  // namespace korvane::standin
