#pragma once
// The IUnknown of the COM objects the tests make, those of the stand-in WebView2 runtime and
// those its callers give it: reference counting, QueryInterface over the identifiers the
// object answers, and a count of such objects alive, so that a test sees what was leaked.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <wrl/client.h>
// clang-format on

#include <atomic>
#include <utility>

namespace korvane::testing {

template <class Interface>
class CountedComObject : public Interface {
  public:
    // `live`: the count this object is one of while it lives.
    explicit CountedComObject(std::atomic<long>& live) : live_(live) { ++live_; }
    CountedComObject(const CountedComObject&) = delete;
    CountedComObject& operator=(const CountedComObject&) = delete;
    virtual ~CountedComObject() { --live_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        if (!IsEqualIID(id, IID_IUnknown) && !answers(id)) {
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
    // Whether QueryInterface answers `id` (IUnknown is always answered).
    virtual bool answers(REFIID id) const = 0;

  private:
    std::atomic<long>& live_;
    std::atomic<ULONG> references_{1};
};

// A new object, held by the pointer returned. Not through ComPtr::Attach: mingw-w64's adds a
// reference (Microsoft's takes the one given), which would keep every object alive.
template <class T, class... Args>
Microsoft::WRL::ComPtr<T> make_com_object(Args&&... args) {
    Microsoft::WRL::ComPtr<T> object;
    // The object owns itself: its last Release deletes it.
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
    *object.GetAddressOf() = new T(std::forward<Args>(args)...);
    return object;
}

}  // namespace korvane::testing
