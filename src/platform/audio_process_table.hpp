#pragma once
// The system's processes as a table from process id to parent process id: the port through
// which the naming of audio sessions tells the program's descendants.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>

namespace korvane {

using ParentTable = std::unordered_map<std::uint32_t, std::uint32_t>;

class ProcessTable {
  public:
    virtual ~ProcessTable() = default;
    // A snapshot of all processes; empty when none can be taken.
    virtual ParentTable parents() = 0;
};

// The system's table: every process that can be read at that moment (a process that ends while
// the table is read is left out).
class SystemProcessTable final : public ProcessTable {
  public:
    ParentTable parents() override;
};

// This process's id.
std::uint32_t own_process_id();

}  // namespace korvane
