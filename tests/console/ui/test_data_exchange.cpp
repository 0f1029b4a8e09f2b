// Data exchange: what a page's fields load and save, and the framework's
// messages for values that do not validate.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "console/ui/data_exchange.h"
#include "tests/support/recording_prompter.h"

namespace ospreon::ui {
namespace {

// The message a failed check shows: its text, the caption "Ospreon", a warning icon and an Ok
// button.
MessageRequest Exclamation(const QString& text)
{
    return {text, "Ospreon", MessageIcon::Warning, MessageButtons::Ok};
}

// The two edits sit in a laid-out page, so page.focusWidget() shows which field a failure focused.
struct Page : ::testing::Test
{
    Page()
    {
        auto* layout = new QVBoxLayout(&page);
        layout->addWidget(first);
        layout->addWidget(second);
    }
    QWidget page;
    QLineEdit* first = new QLineEdit;
    QLineEdit* second = new QLineEdit;
    test::RecordingPrompter prompter;
};

// Blanks or tabs may surround one optional sign and decimal digits whose value fits in an int.
// Anything else fails.
TEST_F(Page, IntegerFieldsAcceptOnlyABlankPaddedSignedNumber)
{
    const struct
    {
        const char* text;
        bool valid;
        int value;
    } cases[] = {
        {"42", true, 42},
        {"  -7", true, -7},
        {"+5 ", true, 5},
        {"\t12\t", true, 12},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"", false, 0},
        {"   ", false, 0},
        {"abc", false, 0},
        {"12a", false, 0},
        {"1 2", false, 0},
        {"--1", false, 0},
        {"+", false, 0},
        {"1.5", false, 0},
        {"0x10", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        prompter.messages.clear();
        first->setText(c.text);
        // The -99 sentinel shows that a failed read leaves the variable unchanged.
        int value = -99;
        // true is the save direction, which reads fields into values. The load test passes false.
        DataExchange dx(true);
        DDX_Text(dx, first, value);
        EXPECT_EQ(dx.failed(), !c.valid);
        if (c.valid) {
            EXPECT_EQ(value, c.value);
            EXPECT_TRUE(prompter.messages.empty());
            continue;
        }
        EXPECT_EQ(value, -99);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0], Exclamation("Please enter an integer."));
        EXPECT_EQ(page.focusWidget(), first);
        // A failure focuses the field and selects all of its text, ready to be typed over.
        EXPECT_EQ(first->selectedText(), first->text());
    }
}

TEST_F(Page, UnsignedFieldsRefuseNegativeNumbers)
{
    const struct
    {
        const char* text;
        const char* message; // "" when valid
        unsigned value;
    } cases[] = {
        {"4294967295", "", 4294967295u},
        {" +0", "", 0},
        {"4294967296", "Please enter an integer.", 0},
        {"-1", "Please enter a positive integer.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        prompter.messages.clear();
        first->setText(c.text);
        unsigned value = 99;
        DataExchange dx(true);
        DDX_Text(dx, first, value);
        if (*c.message == '\0') {
            EXPECT_EQ(value, c.value);
            EXPECT_TRUE(prompter.messages.empty());
            continue;
        }
        EXPECT_EQ(value, 99u);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0], Exclamation(c.message));
    }
}

TEST_F(Page, RangeAndLengthRulesShowTheirMessagesAndStopTheExchange)
{
    first->setText("70");
    second->setText("abcdef");
    int interval = 0;
    QString name = "unchanged";
    DataExchange dx(true);
    DDX_Text(dx, first, interval);
    // 70 lies outside 1 to 60, so the exchange is marked failed here.
    DDV_MinMaxInt(dx, first, interval, 1, 60);
    // Everything after the failure is left alone: no second message, no value read.
    DDX_Text(dx, second, name);
    DDV_MaxChars(dx, second, "abcdef", 5);
    EXPECT_TRUE(dx.failed());
    EXPECT_EQ(name, "unchanged");
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0], Exclamation("Please enter an integer between 1 and 60."));
    EXPECT_EQ(page.focusWidget(), first);

    name.clear();
    DataExchange lengths(true);
    DDX_Text(lengths, second, name);
    // "abcdef" has six characters, one more than the limit.
    DDV_MaxChars(lengths, second, name, 5);
    EXPECT_EQ(prompter.messages.at(1), Exclamation("Please enter no more than 5 characters."));
    EXPECT_EQ(page.focusWidget(), second);
    EXPECT_EQ(second->selectedText(), "abcdef");

    DataExchange fits(true);
    // Both bounds are inclusive: 60 and a five-character text pass, and no third message appears.
    DDV_MinMaxInt(fits, first, 60, 1, 60);
    DDV_MaxChars(fits, second, "abcde", 5);
    EXPECT_FALSE(fits.failed());
    EXPECT_EQ(prompter.messages.size(), 2u);
}

TEST_F(Page, LoadingWritesTheValuesIntoTheFields)
{
    QCheckBox check;
    QComboBox list;
    list.addItems({"Ok", "Error"});
    QComboBox editable;
    editable.setEditable(true);
    int number = -12;
    QString text = "host";
    bool on = true;
    int index = 1;
    QString typed = "free text";

    // false is the load direction: values are written into the widgets. On load, DDV_MaxChars sets
    // the edit's maximum length instead of checking.
    DataExchange load(false);
    DDX_Text(load, first, number);
    DDX_Text(load, second, text);
    DDV_MaxChars(load, second, text, 8);
    DDX_Check(load, &check, on);
    DDX_CBIndex(load, &list, index);
    DDX_CBString(load, &editable, typed);
    EXPECT_EQ(first->text(), "-12");
    EXPECT_EQ(second->text(), "host");
    EXPECT_EQ(second->maxLength(), 8);
    EXPECT_TRUE(check.isChecked());
    EXPECT_EQ(list.currentText(), "Error");
    EXPECT_EQ(editable.currentText(), "free text");

    // The saved number is read with its surrounding blanks trimmed, giving 30.
    first->setText(" 30 ");
    check.setChecked(false);
    list.setCurrentIndex(0);
    editable.setEditText("other");
    DataExchange save(true);
    DDX_Text(save, first, number);
    DDX_Check(save, &check, on);
    DDX_CBIndex(save, &list, index);
    DDX_CBString(save, &editable, typed);
    EXPECT_EQ(number, 30);
    EXPECT_FALSE(on);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(typed, "other");
    EXPECT_TRUE(prompter.messages.empty());
}

} // namespace
} // namespace ospreon::ui
