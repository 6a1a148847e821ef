/*
 * Implements the resource request, its response and the response's headers, plus the event
 * arguments that tie them together. When a filter catches a load, the web view makes a request and
 * args for it, and a handler may put a response made by the environment. A response's headers live
 * in a shared list, so every ResponseHeaders handed out edits the same entries. Once the request
 * is answered, received() flattens the response into JSON for the record, reading its content
 * stream to the end.
 */
#include "web_resource.hpp"

#include <algorithm>
#include <cwctype>

#include "record.hpp"

namespace korvane::standin {

using Microsoft::WRL::ComPtr;

namespace {

// Compares header names without case, character by character; names of different lengths never
// match.
bool same_name(const std::wstring& a, const std::wstring& b) {
    return std::ranges::equal(
        a, b, [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

// e.g. "Content-Type: text/html\r\nX-A:b" gives (Content-Type, text/html) and (X-A, b). Each CR is
// dropped, spaces after the colon are skipped, and lines without a colon are ignored.
Headers parse_headers(const std::wstring& text) {
    Headers headers;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') {
            line.pop_back();
        }
        const std::size_t colon = line.find(L':');
        if (colon != std::wstring::npos) {
            // Only spaces are skipped; a value made only of spaces becomes empty.
            const std::size_t value = line.find_first_not_of(L' ', colon + 1);
            headers.emplace_back(line.substr(0, colon),
                                 value == std::wstring::npos ? L"" : line.substr(value));
        }
        // Moves past the newline. On the last line, end equals size, so the loop stops, and a
        // trailing newline adds no empty line.
        start = end + 1;
    }
    return headers;
}

std::string read_to_end(IStream* stream) {
    std::string bytes;
    if (stream == nullptr) {
        return bytes;
    }
    char buffer[4096];
    ULONG read = 0;
    // Reads 4096-byte chunks from the stream's current position until Read fails or returns zero
    // bytes.
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) {
        bytes.append(buffer, read);
    }
    return bytes;
}

}  // namespace

WebResourceRequest::WebResourceRequest(std::wstring uri, std::wstring method)
    : ComObject({&IID_ICoreWebView2WebResourceRequest}),
      uri_(std::move(uri)),
      method_(std::move(method)) {}

HRESULT WebResourceRequest::get_Uri(LPWSTR* uri) {
    return give_text(uri, uri_);
}

HRESULT WebResourceRequest::put_Uri(LPCWSTR uri) {
    return take_text(uri_, uri);
}

HRESULT WebResourceRequest::get_Method(LPWSTR* method) {
    return give_text(method, method_);
}

HRESULT WebResourceRequest::put_Method(LPCWSTR method) {
    return take_text(method_, method);
}

ResponseHeaders::ResponseHeaders(std::shared_ptr<Headers> headers)
    : ComObject({&IID_ICoreWebView2HttpResponseHeaders}), headers_(std::move(headers)) {}

HRESULT ResponseHeaders::AppendHeader(LPCWSTR name, LPCWSTR value) {
    if (name == nullptr || value == nullptr) {
        return E_INVALIDARG;
    }
    // Appended, not replaced: a repeated name keeps both entries, and GetHeader returns the first
    // one.
    headers_->emplace_back(name, value);
    return S_OK;
}

HRESULT ResponseHeaders::Contains(LPCWSTR name, BOOL* contains) {
    return give<BOOL>(contains, find(name) != nullptr ? TRUE : FALSE);
}

// The first value of the name, as the runtime gives it; a missing name is E_INVALIDARG.
HRESULT ResponseHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
    const std::wstring* found = find(name);
    if (found == nullptr) {
        return E_INVALIDARG;
    }
    return give_text(value, *found);
}

const std::wstring* ResponseHeaders::find(LPCWSTR name) const {
    for (const auto& [header, value] : *headers_) {
        if (same_name(header, text_of(name))) {
            return &value;
        }
    }
    return nullptr;
}

WebResourceResponse::WebResourceResponse(IStream* content, int status, std::wstring reason,
                                         const std::wstring& headers)
    : ComObject({&IID_ICoreWebView2WebResourceResponse}),
      content_(content),
      status_(status),
      reason_(std::move(reason)) {
    *headers_ = parse_headers(headers);
}

nlohmann::json WebResourceResponse::received() {
    auto headers = nlohmann::json::array();
    for (const auto& [name, value] : *headers_) {
        // Each header becomes a two-item array [name, value], in list order.
        headers.push_back({utf8(name), utf8(value)});
    }
    return {{"status", status_},
            {"reason", utf8(reason_)},
            {"headers", headers},
            {"body", read_to_end(content_.Get())}};
}

HRESULT WebResourceResponse::get_Content(IStream** content) {
    return give_object<IStream>(content, content_.Get());
}

HRESULT WebResourceResponse::put_Content(IStream* content) {
    content_ = content;
    return S_OK;
}

HRESULT WebResourceResponse::get_Headers(ICoreWebView2HttpResponseHeaders** headers) {
    if (headers == nullptr) {
        return E_POINTER;
    }
    *headers = make<ResponseHeaders>(headers_).Detach();
    return S_OK;
}

HRESULT WebResourceResponse::get_StatusCode(int* status) {
    return give(status, status_);
}

HRESULT WebResourceResponse::put_StatusCode(int status) {
    return take(status_, status);
}

HRESULT WebResourceResponse::get_ReasonPhrase(LPWSTR* reason) {
    return give_text(reason, reason_);
}

HRESULT WebResourceResponse::put_ReasonPhrase(LPCWSTR reason) {
    return take_text(reason_, reason);
}

WebResourceRequestedArgs::WebResourceRequestedArgs(ComPtr<WebResourceRequest> request,
                                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
    : ComObject({&IID_ICoreWebView2WebResourceRequestedEventArgs}),
      request_(std::move(request)),
      context_(context) {}

// A raw pointer: the args keep the reference.
WebResourceResponse* WebResourceRequestedArgs::response() const {
    return response_.Get();
}

HRESULT WebResourceRequestedArgs::get_Request(ICoreWebView2WebResourceRequest** request) {
    return give_object<ICoreWebView2WebResourceRequest>(request, request_.Get());
}

HRESULT WebResourceRequestedArgs::get_Response(ICoreWebView2WebResourceResponse** response) {
    return give_object<ICoreWebView2WebResourceResponse>(response, response_.Get());
}

HRESULT WebResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* response) {
    auto* own = dynamic_cast<WebResourceResponse*>(response);
    if (response != nullptr && own == nullptr) {
        return E_INVALIDARG;
    }
    response_ = own;
    return S_OK;
}

HRESULT WebResourceRequestedArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
    return give(context, context_);
}

}  // namespace korvane::standin
