#include "platform/thread.hpp"

#include <windows.h>

#include "platform/wide.hpp"

namespace korvane {
namespace {

DWORD WINAPI thread_main(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return 0;
}

}  // namespace

SysResult<void> run_on_thread_with_stack(std::size_t stack_bytes,
                                         const std::function<void()>& body) {
    // The body is only read by the thread, and this function waits for it to end.
    const HANDLE thread = CreateThread(nullptr, stack_bytes, thread_main,
                                       const_cast<std::function<void()>*>(&body),  // NOLINT
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        return std::unexpected(SysError::last());
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return {};
}

SysResult<void> name_current_thread(std::string_view name) {
    // Windows 10 1607 and later; the compiler's headers do not declare it.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, const wchar_t*);
    const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set_description == nullptr) {
        return std::unexpected(SysError::last());
    }
    const HRESULT result = set_description(GetCurrentThread(), widen(name).c_str());
    if (FAILED(result)) {
        return sys_fail(static_cast<int>(HRESULT_CODE(result)));
    }
    return {};
}

}  // namespace korvane
