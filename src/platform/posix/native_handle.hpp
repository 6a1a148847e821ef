#pragma once
// The descriptor inside a FileHandle, for the POSIX implementation and the Linux-only tests.

#include "platform/file_handle.hpp"

namespace korvane {

struct NativeHandle {
    // Takes ownership of the descriptor.
    static FileHandle adopt(int descriptor) { return FileHandle(descriptor); }
    static int descriptor(const FileHandle& handle) { return static_cast<int>(handle.value_); }
};

}  // namespace korvane
