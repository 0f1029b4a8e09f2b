// The prompter in force and the file filters as the console writes them.

#include <gtest/gtest.h>

#include "console/ui/prompter.h"
#include "tests/support/recording_prompter.h"

namespace ospreon::ui {
namespace {

// Each case pairs bar-separated description|pattern text with its Qt form. A pair becomes
// "description (patterns)", pairs are joined by ";;", and semicolons between patterns become
// spaces. The trailing bar is optional, and empty or bar-only text gives an empty filter.
TEST(Prompter, FilterTextBecomesQtFilter)
{
    const struct
    {
        const char* framework;
        const char* qt;
    } cases[] = {
        {"Monitor Files|*.Mnt|All Files (*.*)|*.*|", "Monitor Files (*.Mnt);;All Files (*.*)"},
        {"Monitor Type Files|*.so|All Files (*.*)|*.*|",
         "Monitor Type Files (*.so);;All Files (*.*)"},
        {"Logs|*.log;*.txt|", "Logs (*.log *.txt)"},
        {"Logs (*.log;*.txt)|*.log;*.txt|", "Logs (*.log *.txt)"},
        {"Monitor Files|*.Mnt", "Monitor Files (*.Mnt)"}, // no closing bar
        {"", ""},
        {"|", ""},
    };
    // The framework text is streamed after a failure so the message shows which case broke.
    for (const auto& c : cases)
        EXPECT_EQ(QtFilterFromFramework(QString::fromUtf8(c.framework)), QString::fromUtf8(c.qt))
            << c.framework;
}

// Each RecordingPrompter is current while it lives. When the inner one ends, the outer one is
// current again, so MessageBox always reaches the most recent live one.
TEST(Prompter, ScopedPromptersNestAndMessageBoxUsesTheLatest)
{
    test::RecordingPrompter outer;
    {
        test::RecordingPrompter inner;
        inner.answers.push_back(Answer::No);
        // The scripted No is used up here. With no caption argument, the recorded request carries
        // "Ospreon".
        EXPECT_EQ(MessageBox("Delete?", MessageIcon::Question, MessageButtons::YesNo), Answer::No);
        ASSERT_EQ(inner.messages.size(), 1u);
        EXPECT_EQ(inner.messages[0], (MessageRequest{"Delete?", "Ospreon", MessageIcon::Question,
                                                     MessageButtons::YesNo}));
    }
    EXPECT_EQ(&CurrentPrompter(), &outer);
    // An empty script answers the first button, and cancels dialogs.
    EXPECT_EQ(MessageBox("Retry?", MessageIcon::Error, MessageButtons::RetryCancel, "Other"),
              Answer::Retry);
    // MessageBox's fourth argument replaces the default caption.
    EXPECT_EQ(outer.messages.at(0).caption, "Other");
    EXPECT_EQ(CurrentPrompter().fileName(FileRequest{}), std::nullopt);
    outer.folderAnswers.push_back(QString("/tmp"));
    EXPECT_EQ(CurrentPrompter().folderName(FolderRequest{}), QString("/tmp"));
    // files holds only the fileName request made above; the folderName call did not add to it.
    EXPECT_EQ(outer.files.size(), 1u);
}

} // namespace
} // namespace ospreon::ui
