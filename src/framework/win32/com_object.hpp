#pragma once
// IUnknown for the COM objects this program makes itself, over the identifiers an object
// answers, and their making. The SDK's WRL helpers (RuntimeClass, Make) need Microsoft's
// wrl/implements.h, which mingw-w64 does not have. The Windows tests' COM objects (the stand-in
// WebView2 runtime's) stand on the same ground.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <wrl/client.h>
// clang-format on

#include <atomic>
#include <utility>

namespace korvane::framework::win32 {

// Reference counting, the last Release deleting the object, and QueryInterface answering
// IUnknown and what `answers` says.
template <class Interface>
class ComObject : public Interface {
  public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        if (!IsEqualIID(asked, IID_IUnknown) && !answers(asked)) {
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
    // Whether QueryInterface answers `id` besides IUnknown.
    virtual bool answers(REFIID id) const = 0;

  private:
    std::atomic<ULONG> references_{1};
};

// A new object held by the pointer returned. Not through ComPtr::Attach: mingw-w64's adds a
// reference where Microsoft's takes the one given, and the object would never be freed.
template <class T, class... Args>
Microsoft::WRL::ComPtr<T> make_com(Args&&... args) {
    Microsoft::WRL::ComPtr<T> object;
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the object owns itself
    *object.GetAddressOf() = new T(std::forward<Args>(args)...);
    return object;
}

}  // namespace korvane::framework::win32
