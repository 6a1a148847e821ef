#pragma once
// A user of the test's own for the files the desktop keeps about programs (on Linux): HOME is
// a temporary folder, XDG_CONFIG_HOME its "config" and XDG_DATA_HOME its "data".

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korvane::testing {

class DesktopHome {
  public:
    DesktopHome() {
        env.set("HOME", dir.path().string());
        env.set("XDG_CONFIG_HOME", (dir / "config").string());
        env.set("XDG_DATA_HOME", (dir / "data").string());
    }
    TempDir dir;
    ScopedEnv env;
};

}  // namespace korvane::testing
