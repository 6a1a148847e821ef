#pragma once
// What every object of the stand-in runtime shares: reference counting, QueryInterface over the
// identifiers of its interface and those it extends, a count of the objects alive (so that a
// test sees what its caller leaked), and the thread it belongs to.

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

namespace korvane::standin {

// The objects of the stand-in alive now, of every kind.
long live_objects();
void count_object(long change);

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
// of the interfaces it extends (IUnknown is always answered).
template <class Interface>
class ComObject : public Interface {
  public:
    explicit ComObject(std::vector<const IID*> ids) : ids_(std::move(ids)) { count_object(1); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() { count_object(-1); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        if (!IsEqualIID(id, IID_IUnknown) && !offers(id)) {
            return E_NOINTERFACE;
        }
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;  // NOLINT(cppcoreguidelines-owning-memory): its own last reference
        }
        return left;
    }

  protected:
    // Whether QueryInterface answers `id`; an object that plays an older runtime offers fewer.
    virtual bool offers(REFIID id) const {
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
    std::atomic<ULONG> references_{1};
    DWORD thread_ = GetCurrentThreadId();
    bool closed_ = false;
};

// A new object, held by the pointer returned. Not through ComPtr::Attach: mingw-w64's adds a
// reference (Microsoft's takes the one given), which would keep every object alive.
template <class T, class... Args>
Microsoft::WRL::ComPtr<T> make(Args&&... args) {
    Microsoft::WRL::ComPtr<T> object;
    // The object owns itself: its last Release deletes it.
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
    *object.GetAddressOf() = new T(std::forward<Args>(args)...);
    return object;
}

}  // namespace korvane::standin
