#pragma once
// A prompter for tests: installed for its lifetime, it records every request and
// answers from queues the test fills. With an empty queue a message box answers
// its first button (Ok or Yes, Retry, Abort), a file or folder dialog is cancelled.

#include <deque>
#include <optional>
#include <ostream>
#include <vector>

#include "console/ui/prompter.h"
#include "tests/support/qt_print.h"

namespace ospreon::test {

class RecordingPrompter final : public ui::Prompter
{
public:
    RecordingPrompter() = default;

    ui::Answer message(const ui::MessageRequest& request) override;
    std::optional<QString> fileName(const ui::FileRequest& request) override;
    std::optional<QString> folderName(const ui::FolderRequest& request) override;
    void showText(const ui::TextRequest& request) override { texts.push_back(request); }

    // What was asked, in order.
    std::vector<ui::MessageRequest> messages;
    std::vector<ui::FileRequest> files;
    std::vector<ui::FolderRequest> folders;
    std::vector<ui::TextRequest> texts;

    // The answers to give, first in first out.
    std::deque<ui::Answer> answers;
    std::deque<std::optional<QString>> fileAnswers;
    std::deque<std::optional<QString>> folderAnswers;

private:
    ui::ScopedPrompter m_installed{*this};
};

} // namespace ospreon::test

namespace ospreon::ui {
// Requests compared and printed in assertions ("caption | text | icon | buttons").
bool operator==(const MessageRequest& a, const MessageRequest& b);
void PrintTo(const MessageRequest& request, std::ostream* out);
} // namespace ospreon::ui
