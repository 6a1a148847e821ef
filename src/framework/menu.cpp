#include "framework/menu.hpp"

#include <mutex>

#include "framework/app_core.hpp"

namespace korvane::framework {

struct MenuItemState {
    std::string id;
    bool checkable = false;
    mutable std::mutex mutex;  // guards the fields below
    std::string caption;
    bool enabled = true;
    bool checked = false;
    std::weak_ptr<AppCore> core;
};

MenuItem MenuItem::item(std::string id, std::string caption, bool enabled) {
    auto state = std::make_shared<MenuItemState>();
    state->id = std::move(id);
    state->caption = std::move(caption);
    state->enabled = enabled;
    return MenuItem(std::move(state));
}

MenuItem MenuItem::check(std::string id, std::string caption, bool enabled, bool checked) {
    MenuItem out = item(std::move(id), std::move(caption), enabled);
    out.state_->checkable = true;
    out.state_->checked = checked;
    return out;
}

const std::string& MenuItem::id() const {
    return state_->id;
}

std::string MenuItem::caption() const {
    std::lock_guard lock(state_->mutex);
    return state_->caption;
}

bool MenuItem::enabled() const {
    std::lock_guard lock(state_->mutex);
    return state_->enabled;
}

bool MenuItem::checkable() const {
    return state_->checkable;
}

bool MenuItem::checked() const {
    std::lock_guard lock(state_->mutex);
    return state_->checked;
}

void MenuItem::toggle_checked() const {
    std::lock_guard lock(state_->mutex);
    state_->checked = !state_->checked;
}

Result<void> MenuItem::set_caption(std::string caption) const {
    std::shared_ptr<AppCore> core;
    {
        std::lock_guard lock(state_->mutex);
        core = state_->core.lock();
        if (!core) {
            state_->caption = std::move(caption);
            return {};
        }
        // The record is what the menu shows: the same caption again needs no trip to the main
        // thread (the tray's status line is set every few seconds, mostly unchanged).
        if (state_->caption == caption) {
            return {};
        }
    }
    // The shown menu changes on the main thread; the record follows once it has.
    Result<void> changed;
    auto ran = core->run_and_wait([&] {
        changed = core->backend().set_menu_item_caption(state_->id, caption);
        if (changed) {
            std::lock_guard lock(state_->mutex);
            state_->caption = caption;
        }
    });
    return ran ? changed : ran;
}

void MenuItem::attach(const std::shared_ptr<AppCore>& core) const {
    std::lock_guard lock(state_->mutex);
    state_->core = core;
}

}  // namespace korvane::framework
