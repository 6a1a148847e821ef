// The header-only fixtures (temp_dir.hpp, scoped_env.hpp, desktop_home.hpp, manual_clock.hpp)
// need no code here; this file gives the support library a translation unit of its own.
#include "support/temp_dir.hpp"
