// Message boxes: a box shows the dialog's title, text and buttons without holding up the
// caller; the button pressed is the answer, which runs on the thread that the program posts
// to; the clean-up closes boxes that are open or only about to open, and drops their answers.

#include "framework/win32/message_box.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.hpp"
#include "support/windows_text.hpp"

namespace korvane::framework::win32 {
namespace {

using testing::eventually;

// Stands in for the program's main thread: the posted tasks wait here until the test runs them.
class PostedTasks {
  public:
    MessageBoxes::PostToMain poster() {
        return [this](std::function<void()> task) {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            return true;
        };
    }
    // Runs what was posted on the calling thread; how many.
    std::size_t run() {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) {
            task();
        }
        return tasks.size();
    }

  private:
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
};

HWND find_box(const std::string& title) {
    HWND box = nullptr;
    const bool found = eventually([&] {
        box = FindWindowW(L"#32770", testing::utf16(title).c_str());
        return box != nullptr;
    });
    EXPECT_TRUE(found) << "no box " << title;
    return box;
}

std::string box_text(HWND box) {
    // A message box's text is its static control 0xFFFF.
    wchar_t text[256] = {};
    GetDlgItemTextW(box, 0xFFFF, text, static_cast<int>(std::size(text)));
    return testing::utf8(text);
}

struct Press {
    MessageButtons buttons;
    // The button pressed; 0: the box's window closed.
    int button;
    bool answer;
};

TEST(MessageBoxes, ThePressedButtonIsTheAnswerOnTheProgramsThread) {
    const std::vector<Press> presses = {
        {MessageButtons::ok, IDOK, true},
        // A box with OK alone has no other answer, as on Windows.
        {MessageButtons::ok, 0, true},
        {MessageButtons::ok_cancel, IDOK, true},
        {MessageButtons::ok_cancel, IDCANCEL, false},
        {MessageButtons::ok_cancel, 0, false},
    };
    int shown = 0;
    for (const Press& press : presses) {
        SCOPED_TRACE(::testing::Message()
                     << static_cast<int>(press.buttons) << " " << press.button);
        PostedTasks posted;
        MessageBoxes boxes(posted.poster());
        const std::string title = "Frage " + std::to_string(++shown) + " – Bestätigung";
        std::optional<bool> answer;
        std::thread::id answered_on;
        boxes.show(
            MessageDialog{title, "Wirklich entkoppeln? Ä", MessageKind::warning, press.buttons},
            [&](bool ok) {
                answer = ok;
                answered_on = std::this_thread::get_id();
            });
        HWND box = find_box(title);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box_text(box), "Wirklich entkoppeln? Ä");
        EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
        EXPECT_EQ(GetDlgItem(box, IDCANCEL) != nullptr, press.buttons == MessageButtons::ok_cancel);

        if (press.button == 0) {
            PostMessageW(box, WM_CLOSE, 0, 0);
        } else {
            SendMessageW(GetDlgItem(box, press.button), BM_CLICK, 0, 0);
        }
        ASSERT_TRUE(eventually([&] { return posted.run() > 0; }));
        EXPECT_EQ(answer, press.answer);
        EXPECT_EQ(answered_on, std::this_thread::get_id());
        EXPECT_FALSE(IsWindow(box));
    }
}

TEST(MessageBoxes, TwoBoxesAreOpenAtOnceAndAnswerInTheOrderTheyArePressed) {
    PostedTasks posted;
    MessageBoxes boxes(posted.poster());
    std::vector<std::string> answers;
    for (const char* title : {"erste", "zweite"}) {
        boxes.show(MessageDialog{title, "?", MessageKind::info, MessageButtons::ok_cancel},
                   [&answers, title](bool ok) {
                       answers.push_back(title + std::string(ok ? " ok" : " cancel"));
                   });
    }
    HWND first = find_box("erste");
    HWND second = find_box("zweite");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    SendMessageW(GetDlgItem(first, IDCANCEL), BM_CLICK, 0, 0);
    ASSERT_TRUE(eventually([&] { return posted.run() > 0; }));
    SendMessageW(GetDlgItem(second, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(eventually([&] { return posted.run() > 0; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"erste cancel", "zweite ok"}));
}

TEST(MessageBoxes, TheCleanUpClosesOpenBoxesAndDropsTheirAnswers) {
    PostedTasks posted;
    MessageBoxes boxes(posted.poster());
    int answers = 0;
    boxes.show(MessageDialog{"offen", "?", MessageKind::error, MessageButtons::ok},
               [&](bool) { ++answers; });
    HWND open = find_box("offen");
    ASSERT_NE(open, nullptr);
    // And one whose window may not be made yet when the clean-up comes.
    boxes.show(MessageDialog{"gleich", "?", MessageKind::info, MessageButtons::ok_cancel},
               [&](bool) { ++answers; });
    boxes.close_all();

    EXPECT_FALSE(IsWindow(open));
    EXPECT_EQ(FindWindowW(L"#32770", L"gleich"), nullptr);
    EXPECT_EQ(posted.run(), 0u);
    EXPECT_EQ(answers, 0);
}

}  // namespace
}  // namespace korvane::framework::win32
