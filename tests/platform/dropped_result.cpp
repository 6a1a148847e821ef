// Must not compile: a fallible call whose result is dropped. DROPPED names the result type
// (Result or SysResult); the test around it passes only on the compiler's nodiscard error.
#include "platform/result.hpp"
#include "platform/sys_error.hpp"

namespace korvane {

DROPPED<int> fallible();

void drops_the_failure() {
    fallible();
}

}  // namespace korvane
