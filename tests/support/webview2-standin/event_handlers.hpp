#pragma once
// The handlers registered for one event of a runtime object: add_ gives a token, remove_ takes
// it back, raising calls each handler registered then, in the order of registration.

#include <cstdint>
#include <utility>
#include <vector>

#include "com_object.hpp"

namespace korvane::standin {

template <class Handler>
class EventHandlers {
  public:
    HRESULT add(Handler* handler, EventRegistrationToken* token) {
        if (handler == nullptr || token == nullptr) {
            return E_POINTER;
        }
        token->value = ++last_token_;
        handlers_.emplace_back(token->value, handler);
        return S_OK;
    }

    // An unknown token is no error, as with the runtime.
    HRESULT remove(EventRegistrationToken token) {
        std::erase_if(handlers_, [&](const auto& entry) { return entry.first == token.value; });
        return S_OK;
    }

    // A handler may add or remove handlers while it runs: those raised are the ones registered
    // when the event began. What the handlers return is theirs; the runtime ignores it.
    template <class Sender, class Args>
    void raise(Sender* sender, Args* args) {
        const auto registered = handlers_;
        for (const auto& entry : registered) {
            entry.second->Invoke(sender, args);
        }
    }

    // Drops every handler, as closing the web view does.
    void clear() { handlers_.clear(); }

  private:
    std::vector<std::pair<std::int64_t, Microsoft::WRL::ComPtr<Handler>>> handlers_;
    std::int64_t last_token_ = 0;
};

}  // namespace korvane::standin

// add_ and remove_ of one event of the interface, over the EventHandlers member `store`. Adding
// is refused where the object does not answer (usable()); removing never fails. The handler's
// type cannot be put in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define STANDIN_EVENT(name, Handler, store)                                               \
    HRESULT STDMETHODCALLTYPE add_##name(Handler* handler, EventRegistrationToken* token) \
        override {                                                                        \
        const HRESULT state = usable();                                                   \
        return FAILED(state) ? state : (store).add(handler, token);                       \
    }                                                                                     \
    HRESULT STDMETHODCALLTYPE remove_##name(EventRegistrationToken token) override {      \
        return (store).remove(token);                                                     \
    }
// NOLINTEND(bugprone-macro-parentheses)
