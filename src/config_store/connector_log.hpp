#pragma once
// connector.log: the program's own log lines and the connector's output, in one file that is
// rotated once it grows past LOG_ROTATE_BYTES.

#include <cstdint>
#include <string_view>

#include "platform/file_handle.hpp"
#include "platform/sys_error.hpp"

namespace korvane {

inline constexpr std::uintmax_t LOG_ROTATE_BYTES = std::uintmax_t{5} * 1024 * 1024;

// A handle appending to connector.log. A log larger than LOG_ROTATE_BYTES is first moved to
// connector.log.1 (replacing it); a failed move is retried at the next opening. Openings in
// this process test the size and move the log one at a time.
SysResult<FileHandle> open_connector_log();

// Writes the text and a line feed to standard output and appends them to connector.log.
// Never fails: what cannot be written is dropped.
void log_line(std::string_view text);

// Appends the text and a line feed to connector.log alone. Never fails. It is also where the
// reason of a broken invariant goes (platform/fatal.hpp) in every program that keeps the log.
void append_log_line(std::string_view text);

}  // namespace korvane
