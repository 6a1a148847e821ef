#include "platform/thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>

namespace korvane {
namespace {

std::string name_of_current_thread() {
    char name[64] = {};
    EXPECT_EQ(pthread_getname_np(pthread_self(), name, sizeof name), 0);
    return name;
}

TEST(ThreadName, ANameIsKeptAndALongOneCutToWhatTheSystemHolds) {
    const std::pair<std::string, std::string> cases[] = {
        {"supervisor", "supervisor"},
        {"audio-session-name", "audio-session-n"},
    };
    for (const auto& [given, kept] : cases) {
        std::string seen;
        std::thread([&] {
            EXPECT_TRUE(name_current_thread(given)) << given;
            seen = name_of_current_thread();
        }).join();
        EXPECT_EQ(seen, kept);
    }
}

TEST(ThreadStack, TheBodyRunsOnAThreadWithTheStackAsked) {
    constexpr std::size_t STACK = 8 * std::size_t{1024} * 1024;
    std::size_t stack_size = 0;
    const auto ran = run_on_thread_with_stack(STACK, [&] {
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        ASSERT_EQ(pthread_attr_getstacksize(&attributes, &stack_size), 0);
        pthread_attr_destroy(&attributes);
    });
    ASSERT_TRUE(ran);
    EXPECT_GE(stack_size, STACK);
}

}  // namespace
}  // namespace korvane
