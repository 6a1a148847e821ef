#include "com_object.hpp"

#include <cstring>

namespace korvane::standin {

std::atomic<long>& object_count() {
    static std::atomic<long> count{0};
    return count;
}

LPWSTR co_text(const std::wstring& text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy != nullptr) {
        std::memcpy(copy, text.c_str(), bytes);
    }
    return copy;
}

HRESULT give_text(LPWSTR* out, const std::wstring& text) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = co_text(text);
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // namespace korvane::standin
