#pragma once
// The COM objects the tests make, those of the stand-in WebView2 runtime and those its callers
// give it, with a count of such objects alive, so that a test sees what was leaked. Their
// IUnknown is the program's own.

#include <atomic>

#include "framework/win32/com_object.hpp"

namespace korvane::testing {

template <class Interface>
class CountedComObject : public framework::win32::ComObject<Interface> {
  public:
    // `live`: the count this object is one of while it lives.
    explicit CountedComObject(std::atomic<long>& live) : live_(live) { ++live_; }
    ~CountedComObject() override { --live_; }

  private:
    std::atomic<long>& live_;
};

}  // namespace korvane::testing
