# Cross-compiles for 64-bit Windows with Debian's mingw-w64, in its -posix variant (the one with
# std::thread). The compiler's runtime is linked in (-static), so the programs run under Wine
# without the compiler's DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# libstdc++ 12 has no futex on Windows, and there its std::binary_semaphore waits on a shared
# condition variable that can miss a wake-up: a std::stop_callback destroyed while another
# thread runs it (every sleep on the clock with a stop token) then waits for good, and the
# program's end hangs. libstdc++'s own switch makes the semaphores winpthreads' sem_t. It must
# hold for every object of the build alike, so it is set here, for C++ as a whole.
set(CMAKE_CXX_FLAGS_INIT -D_GLIBCXX_USE_POSIX_SEMAPHORE=1)
