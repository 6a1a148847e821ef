#pragma once
// A security descriptor whose only entry gives the current user full access, and that takes
// nothing from the folder: for the files and folders that no other user may read or replace.

#include <windows.h>

#include "platform/sys_error.hpp"

namespace korvane {

class OwnerOnly {
  public:
    // The error of the step that failed: a file made without the descriptor would take the
    // folder's rights, so none is made then.
    static SysResult<OwnerOnly> make();
    OwnerOnly(OwnerOnly&& other) noexcept;
    OwnerOnly& operator=(OwnerOnly&&) = delete;
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;
    ~OwnerOnly();

    SECURITY_ATTRIBUTES* attributes();

  private:
    OwnerOnly() = default;
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace korvane
