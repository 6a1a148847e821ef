#include "platform/thread.hpp"

#include <pthread.h>

#include <string>

namespace korvane {
namespace {

void* thread_main(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return nullptr;
}

}  // namespace

SysResult<void> run_on_thread_with_stack(std::size_t stack_bytes,
                                         const std::function<void()>& body) {
    pthread_attr_t attributes;
    if (int code = pthread_attr_init(&attributes); code != 0) {
        return sys_fail(code);
    }
    int code = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    if (code == 0) {
        // The body is only read by the thread, and this function waits for it to end.
        code = pthread_create(&thread, &attributes, thread_main,
                              const_cast<std::function<void()>*>(&body));  // NOLINT
    }
    pthread_attr_destroy(&attributes);
    if (code != 0) {
        return sys_fail(code);
    }
    if (int joined = pthread_join(thread, nullptr); joined != 0) {
        return sys_fail(joined);
    }
    return {};
}

SysResult<void> name_current_thread(std::string_view name) {
    const std::string kept(name.substr(0, THREAD_NAME_MAX_BYTES));
    if (int code = pthread_setname_np(pthread_self(), kept.c_str()); code != 0) {
        return sys_fail(code);
    }
    return {};
}

}  // namespace korvane
