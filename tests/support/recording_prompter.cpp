/*
 * Answers prompts from queues that the test fills and records each request before answering, so a
 * request shows up even when its answer is a cancel. Also gives MessageRequest the equality and
 * printing that GoogleTest assertions use.
 */
#include "tests/support/recording_prompter.h"

namespace ospreon::test {

namespace {

template <class T> std::optional<T> Next(std::deque<std::optional<T>>& queue)
{
    // An exhausted queue and a queued nullopt both mean a cancelled dialog, but only the queued
    // nullopt consumes an entry.
    if (queue.empty()) {
        return std::nullopt;
    }
    // The value itself is moved out, not the optional: GCC 12 at -O3 takes a moved
    // optional<QString> for uninitialised.
    if (!queue.front()) {
        queue.pop_front();
        return std::nullopt;
    }
    T next = std::move(*queue.front());
    queue.pop_front();
    return next;
}

ui::Answer FirstButton(ui::MessageButtons buttons)
{
    switch (buttons) {
    case ui::MessageButtons::Ok:
    case ui::MessageButtons::OkCancel:
        return ui::Answer::Ok;
    case ui::MessageButtons::YesNo:
    case ui::MessageButtons::YesNoCancel:
        return ui::Answer::Yes;
    case ui::MessageButtons::RetryCancel:
        return ui::Answer::Retry;
    case ui::MessageButtons::AbortRetryIgnore:
        return ui::Answer::Abort;
    }
    // Reached only for a value outside the listed enumerators.
    return ui::Answer::Ok;
}

} // namespace

ui::Answer RecordingPrompter::message(const ui::MessageRequest& request)
{
    messages.push_back(request);
    // With no queued answer, the box takes its first button, so YesNoCancel answers Yes.
    if (answers.empty()) {
        return FirstButton(request.buttons);
    }
    const ui::Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<QString> RecordingPrompter::fileName(const ui::FileRequest& request)
{
    files.push_back(request);
    return Next(fileAnswers);
}

std::optional<QString> RecordingPrompter::folderName(const ui::FolderRequest& request)
{
    folders.push_back(request);
    return Next(folderAnswers);
}

} // namespace ospreon::test

namespace ospreon::ui {

bool operator==(const MessageRequest& a, const MessageRequest& b)
{
    // Two requests are equal when these five fields match.
    return a.text == b.text && a.caption == b.caption && a.informative == b.informative &&
           a.icon == b.icon && a.buttons == b.buttons;
}

void PrintTo(const MessageRequest& request, std::ostream* out)
{
    *out << request.caption.toStdString() << " | " << request.text.toStdString();
    // The informative part is printed only when it is set, so a request without it prints as
    // "caption | text | icon n | buttons n".
    if (!request.informative.isEmpty())
        *out << " | " << request.informative.toStdString();
    *out << " | icon " << static_cast<int>(request.icon) << " | buttons "
         << static_cast<int>(request.buttons);
}

} // namespace ospreon::ui
