#pragma once
// What a person sees of a program and how they act on it, read through the desktop's
// accessibility tree (AT-SPI on the session bus): the texts of its windows and web pages, its
// buttons, links and menu items, which a test activates as a click would.

#include <atspi/atspi.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane::testing {

// One element of a program's accessibility tree, as it was when it was read.
struct Element {
    std::string role;  // "push button", "link", "menu item", "paragraph", ...
    std::string name;
    std::string text;  // the element's own text, for text elements
    bool showing = false;
    AtspiAccessible* node = nullptr;  // a reference of the snapshot
};

// The elements of every application whose name is `program`, depth first.
class Snapshot {
  public:
    explicit Snapshot(const std::string& program);
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    ~Snapshot();

    const std::vector<Element>& elements() const { return elements_; }
    // All element names and texts, one per line: what the program shows in words.
    std::string words() const;
    const Element* find(const std::string& role, const std::string& name) const;
    // How many elements have the role ("frame": the program's windows on the screen).
    std::size_t count(const std::string& role) const;

  private:
    std::vector<Element> elements_;
};

// Waits (polling, at most `limit`) until the program shows the words. `seen` gets what it
// showed last, for a failure message.
bool wait_for_words(const std::string& program, const std::string& words,
                    std::chrono::milliseconds limit, std::string* seen = nullptr);
// Waits until an element with role and name is there, then performs its first action (a
// click). False when it never came or could not be acted on.
bool activate(const std::string& program, const std::string& role, const std::string& name,
              std::chrono::milliseconds limit);

}  // namespace korvane::testing
