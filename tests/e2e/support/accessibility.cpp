/*
 * Reads one program's AT-SPI accessibility tree into a flat list and acts on what it finds. A
 * Snapshot connects to AT-SPI once per process and walks the desktop's applications whose name
 * matches. For each element it copies the role, name, text and showing state, depth first, and
 * keeps one reference per node, which its destructor drops. words, find and count only scan that
 * list. wait_for_words and activate build a fresh Snapshot on every poll, so each attempt sees the
 * tree as it is then, and they give up once the deadline has passed.
 */
#include "support/accessibility.hpp"

#include <thread>

namespace korvane::testing {
namespace {

// The pause between two reads of the tree in wait_for_words and activate.
constexpr auto POLL = std::chrono::milliseconds(100);

// Turns a string that the caller owns into a std::string and frees it. A null pointer, as the
// AT-SPI getters may return, gives an empty string.
std::string take(gchar* text) {
    std::string out = text != nullptr ? text : "";
    g_free(text);
    return out;
}

// Appends node before its subtree, so a parent always comes before its children in out. Each
// Element takes its own reference to the node, which is why the child references fetched below are
// dropped right after the recursion.
void collect(AtspiAccessible* node, std::vector<Element>& out, int depth) {
    // Deep enough for a web page inside a window; bounded against cycles in a broken tree.
    if (node == nullptr || depth > 64) {
        return;
    }
    Element element;
    element.node = static_cast<AtspiAccessible*>(g_object_ref(node));
    element.role = take(atspi_accessible_get_role_name(node, nullptr));
    element.name = take(atspi_accessible_get_name(node, nullptr));
    // Only text elements have this interface; others keep an empty text. The offsets 0 to -1 ask
    // for the whole text.
    if (AtspiText* text = atspi_accessible_get_text_iface(node)) {
        element.text = take(atspi_text_get_text(text, 0, -1, nullptr));
        g_object_unref(text);
    }
    // showing stays false when no state set comes back.
    if (AtspiStateSet* states = atspi_accessible_get_state_set(node)) {
        element.showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING) != FALSE;
        g_object_unref(states);
    }
    out.push_back(std::move(element));
    const int children = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < children; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        collect(child, out, depth + 1);
        if (child != nullptr) {
            g_object_unref(child);
        }
    }
}

}  // namespace

Snapshot::Snapshot(const std::string& program) {
    // A function-local static runs atspi_init once per process, however many snapshots are made.
    static const bool initialized = [] {
        atspi_init();
        return true;
    }();
    (void)initialized;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    // Read afresh: the tree changes under us and the library would answer from its cache.
    atspi_accessible_clear_cache(desktop);
    const int applications = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < applications; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        // Every application with the name is collected into the one list, so two running instances
        // of a program give their elements together.
        if (application != nullptr &&
            take(atspi_accessible_get_name(application, nullptr)) == program) {
            collect(application, elements_, 0);
        }
        if (application != nullptr) {
            g_object_unref(application);
        }
    }
    g_object_unref(desktop);
}

// Drops the references that collect took; copying is deleted so that each one is dropped exactly
// once.
Snapshot::~Snapshot() {
    for (Element& element : elements_) {
        g_object_unref(element.node);
    }
}

// Empty names and texts are skipped, and an element with both gives two lines, name first: a link
// named Help with no text adds "Help\n".
std::string Snapshot::words() const {
    std::string out;
    for (const Element& element : elements_) {
        for (const std::string* part : {&element.name, &element.text}) {
            if (!part->empty()) {
                out += *part;
                out += '\n';
            }
        }
    }
    return out;
}

// The first match in depth-first order wins. The pointer is valid only as long as the snapshot
// lives.
const Element* Snapshot::find(const std::string& role, const std::string& name) const {
    for (const Element& element : elements_) {
        if (element.role == role && element.name == name) {
            return &element;
        }
    }
    return nullptr;
}

std::size_t Snapshot::count(const std::string& role) const {
    std::size_t out = 0;
    for (const Element& element : elements_) {
        out += element.role == role ? 1 : 0;
    }
    return out;
}

bool wait_for_words(const std::string& program, const std::string& words,
                    std::chrono::milliseconds limit, std::string* seen) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        // The words are checked before the deadline is, so a limit of zero still makes one
        // attempt.
        const std::string shown = Snapshot(program).words();
        if (seen != nullptr) {
            *seen = shown;
        }
        // This is a plain substring search over the joined lines, so words may span a line break:
        // "Save\nCancel" matches two adjacent names.
        if (shown.find(words) != std::string::npos) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(POLL);
    }
}

bool activate(const std::string& program, const std::string& role, const std::string& name,
              std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        {
            // The enclosing block ends the snapshot, and with it its references, before the sleep.
            Snapshot snapshot(program);
            if (const Element* element = snapshot.find(role, name)) {
                AtspiAction* action = atspi_accessible_get_action_iface(element->node);
                const bool done =
                    action != nullptr && atspi_action_do_action(action, 0, nullptr) != FALSE;
                if (action != nullptr) {
                    g_object_unref(action);
                }
                if (done) {
                    return true;
                }
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(POLL);
    }
}

}  // namespace korvane::testing
