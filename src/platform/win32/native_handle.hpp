#pragma once
// The Windows HANDLE inside a FileHandle, for the Windows implementation.

#include <windows.h>

#include "platform/file_handle.hpp"

namespace korvane {

struct NativeHandle {
    // Takes ownership of the handle; INVALID_HANDLE_VALUE (and no handle) stays closed.
    static FileHandle adopt(HANDLE handle) {
        return handle == nullptr ? FileHandle()
                                 : FileHandle(reinterpret_cast<FileHandle::Value>(handle));
    }
    static HANDLE handle(const FileHandle& file) { return reinterpret_cast<HANDLE>(file.value_); }
};

}  // namespace korvane
