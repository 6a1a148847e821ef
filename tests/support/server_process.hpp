#pragma once
// A server program of this machine that a test starts and stops (the mock service): it says
// where it listens in its first line of standard output, and SIGTERM ends it. Gives up (a
// message on standard error, then abort) when it does not start or say its first line in time:
// that is a broken set-up, not a result.

#include <memory>
#include <string>

#include "platform/process.hpp"

namespace korvane::testing {

class ServerProcess {
  public:
    // Error output goes to the test's.
    explicit ServerProcess(Command command);
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    // SIGTERM; after a bound, SIGKILL.
    ~ServerProcess();

    const std::string& first_line() const { return first_line_; }

  private:
    struct Running;
    std::unique_ptr<Running> running_;
    std::string first_line_;
};

}  // namespace korvane::testing
