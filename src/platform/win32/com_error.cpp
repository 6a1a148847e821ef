#include "platform/win32/com_error.hpp"

#include <fmt/format.h>

#include "platform/sys_error.hpp"

namespace korvane {

std::string com_error_text(HRESULT result) {
    // COM's results are numbers of the system's message table, shown as they are written.
    return fmt::format("{} ({:#010x})", SysError::of(static_cast<int>(result)).message,
                       static_cast<std::uint32_t>(result));
}

}  // namespace korvane
