#pragma once
// The tray's menu: items whose caption can change while the program runs, a check item,
// separators and the menu platform's predefined Quit item.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace korvane::framework {

class AppCore;
struct MenuItemState;

// A handle of one item; copies refer to the same item.
class MenuItem {
  public:
    static MenuItem item(std::string id, std::string caption, bool enabled);
    static MenuItem check(std::string id, std::string caption, bool enabled, bool checked);

    const std::string& id() const;
    std::string caption() const;
    bool enabled() const;
    bool checkable() const;
    bool checked() const;

    // Changes the caption. Once the item is in a shown menu the main thread carries the change
    // out; a caller on another thread waits until it is done. The caption it already shows is
    // not set again.
    Result<void> set_caption(std::string caption) const;

    // For the framework: the application whose tray shows the item, and the platform's own
    // toggle of a check item on selection.
    void attach(const std::shared_ptr<AppCore>& core) const;
    void toggle_checked() const;

  private:
    explicit MenuItem(std::shared_ptr<MenuItemState> state) : state_(std::move(state)) {}
    std::shared_ptr<MenuItemState> state_;
};

struct MenuEntry {
    enum class Kind { item, separator, quit };

    static MenuEntry of(MenuItem item) { return MenuEntry{Kind::item, std::move(item), {}}; }
    static MenuEntry separator() { return MenuEntry{Kind::separator, std::nullopt, {}}; }
    // Ends the application when selected; carried out by the framework, not reported.
    static MenuEntry quit(std::string caption) {
        return MenuEntry{Kind::quit, std::nullopt, std::move(caption)};
    }

    Kind kind;
    std::optional<MenuItem> item;
    std::string quit_caption;
};

struct Menu {
    std::vector<MenuEntry> entries;
};

}  // namespace korvane::framework
