#pragma once
// A Win32 icon made from the framework's RGBA image, for the tray and for windows.

#include <windows.h>

#include <memory>
#include <type_traits>

#include "framework/image.hpp"
#include "platform/result.hpp"

namespace korvane::framework::win32 {

struct IconDeleter {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// An icon of the image's size whose pixels keep the image's colours and alpha.
Result<IconHandle> make_icon(const Image& image);

}  // namespace korvane::framework::win32
