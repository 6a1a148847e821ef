#pragma once
// What every object of the stand-in runtime shares: QueryInterface over the identifiers of its
// interface and those it extends, the count of the stand-in's objects alive, the thread it
// belongs to; and the helpers of its getters and setters.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <WebView2.h>
// clang-format on

#include <wrl/client.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "support/counted_com_object.hpp"

namespace korvane::standin {

// The objects of the stand-in alive now, of every kind.
std::atomic<long>& object_count();

// A text for the caller, in memory it frees with CoTaskMemFree, as the runtime hands texts out.
LPWSTR co_text(const std::wstring& text);
// Null as an empty text, as the runtime takes it.
inline std::wstring text_of(LPCWSTR text) {
    return text == nullptr ? std::wstring() : text;
}
// A getter's answer, with the out-pointer checked as the runtime checks it.
HRESULT give_text(LPWSTR* out, const std::wstring& text);
template <class T>
HRESULT give(T* out, T value) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = value;
    return S_OK;
}
// A setter's taking of the caller's value.
template <class T>
HRESULT take(T& into, T value) {
    into = std::move(value);
    return S_OK;
}
inline HRESULT take_text(std::wstring& into, LPCWSTR text) {
    into = text_of(text);
    return S_OK;
}
// An object for the caller, with a reference of its own; null stays null.
template <class Interface>
HRESULT give_object(Interface** out, Interface* object) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = object;
    if (object != nullptr) {
        object->AddRef();
    }
    return S_OK;
}

// Interface: the most derived interface the object implements; `ids`: its identifier and those
// of the interfaces it extends.
template <class Interface>
class ComObject : public testing::CountedComObject<Interface> {
  public:
    explicit ComObject(std::vector<const IID*> ids)
        : testing::CountedComObject<Interface>(object_count()), ids_(std::move(ids)) {}

  protected:
    // An object that plays an older runtime answers fewer.
    bool answers(REFIID id) const override {
        for (const IID* own : ids_) {
            if (IsEqualIID(id, *own)) {
                return true;
            }
        }
        return false;
    }
    const std::vector<const IID*>& ids() const { return ids_; }

    // S_OK, or why the object does not answer now: the runtime's objects answer only on the
    // thread that created them, and a closed web view and its controller not at all.
    HRESULT usable() const {
        if (GetCurrentThreadId() != thread_) {
            return RPC_E_WRONG_THREAD;
        }
        return closed_ ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
    }
    void mark_closed() { closed_ = true; }
    bool closed() const { return closed_; }

  private:
    std::vector<const IID*> ids_;
    DWORD thread_ = GetCurrentThreadId();
    bool closed_ = false;
};

// A new object, held by the pointer returned.
template <class T, class... Args>
Microsoft::WRL::ComPtr<T> make(Args&&... args) {
    return framework::win32::make_com<T>(std::forward<Args>(args)...);
}

}  // namespace korvane::standin
