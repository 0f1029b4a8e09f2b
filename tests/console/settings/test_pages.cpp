// The Notification and Advanced pages offscreen: limits while typing, the mode
// buttons, the spin arrows, the built-in command, View Log, the interval advice,
// and both pages as steps of a wizard.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWizard>

#include "console/settings/advance_page.h"
#include "console/settings/notify_page.h"
#include "console/ui/spin_edit.h"
#include "console/ui/wizard_step.h"
#include "tests/support/fake_user.h"
#include "tests/support/recording_prompter.h"

namespace ospreon::test {
namespace {

using settings::CUdfPage_Advance;
using settings::CUdfPage_Notify;
using settings::NotifySettings;

// Typing 30 and 80 characters must leave exactly kMailServerLimit and kSubjectLimit characters in
// the edits, so extra keystrokes are dropped. The typing also marks the page modified.
TEST(NotifyPage, LimitsHoldWhileTypingAndAModeClickShowsTheStoredValues)
{
    CUdfPage_Notify page;
    page.OnSetActive();
    QTest::keyClicks(page.mailServerEdit(), QString(30, QLatin1Char('s')));
    QTest::keyClicks(page.subjectEdit(), QString(80, QLatin1Char('t')));
    EXPECT_EQ(page.mailServerEdit()->text().size(), NotifySettings::kMailServerLimit);
    EXPECT_EQ(page.subjectEdit()->text().size(), NotifySettings::kSubjectLimit);
    EXPECT_TRUE(page.isModified());

    // After a load from this record, clicking the pager mode button shows the stored values again.
    // The typed address is replaced by the one held under "Monitor_Notify Pager", and the mode
    // field follows the click.
    auto record = FakeUser::Create();
    record->Set("Monitor_Notify Mode", "SMTP://mail;x");
    record->Set("Monitor_Notify Pager", "ann@example.test");
    record->Set("Monitor_Notify Msg", "Down");
    // With false as the second argument, the exchange fills the page from the record, which the
    // checks after it rely on.
    ASSERT_TRUE(page.ExchangeWithRecord(record.get(), false));
    page.OnSetActive();
    page.emailEdit()->setText(QStringLiteral("typed@example.test"));
    page.pagerMode()->click();
    EXPECT_EQ(page.fields().mode, NotifySettings::Pager);
    EXPECT_TRUE(page.pagerMode()->isChecked());
    EXPECT_EQ(page.emailEdit()->text(), "ann@example.test");
}

TEST(NotifyPage, SelectFileFillsTheSoundFieldThroughThePrompter)
{
    // The queued answer is used for the page's file request. The request is recorded with its
    // filter in pipe-separated form, and the answer ends up in soundFile.
    RecordingPrompter prompter;
    prompter.fileAnswers.push_back(QStringLiteral("/sounds/alarm.wav"));
    CUdfPage_Notify page;
    page.OnSelectFile();
    ASSERT_EQ(prompter.files.size(), 1u);
    EXPECT_EQ(prompter.files[0].filter, "Voice Files|*.mid;*.wav;*.ra;*.mp3|All Files (*.*)|*.*|");
    EXPECT_EQ(page.fields().soundFile, "/sounds/alarm.wav");
}

TEST(SpinEdit, StepsByTheRulesOfTheSpinBars)
{
    struct Case
    {
        const char* text;
        bool up;
        const char* after;
    };
    // SpinStep parses the text and adds or subtracts one. Text that is not a number counts as 0,
    // so up gives "1". Down never goes below 1: "1", "0" and "x" all give "1". Up has no floor
    // ("-3" gives "-2") and no cap at 99999.
    const Case cases[] = {
        {"5", true, "6"},   {"0", true, "1"},          {"", true, "1"},   {"abc", true, "1"},
        {"-3", true, "-2"}, {"5", false, "4"},         {"1", false, "1"}, {"0", false, "1"},
        {"x", false, "1"},  {"99999", true, "100000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::SpinStep(QString::fromLatin1(c.text), c.up), c.after) << c.text;

    // The widget's arrows follow the same rules: down from 1 stays at 1, and up from an empty edit
    // gives 1.
    ui::SpinEdit spin;
    spin.edit()->setText(QStringLiteral("1"));
    spin.stepDown();
    EXPECT_EQ(spin.edit()->text(), "1");
    spin.edit()->clear();
    spin.stepUp();
    EXPECT_EQ(spin.edit()->text(), "1");
}

// The built-in command box is enabled only for a web monitor. OnSetActive reads webFlag, so it has
// to run again after the flag changes for the box to follow.
TEST(AdvancePage, TheBuiltInCommandIsOfferedToWebMonitorsOnly)
{
    CUdfPage_Advance page;
    page.OnSetActive();
    EXPECT_FALSE(page.builtInBox()->isEnabled());

    page.fields().webFlag = true;
    page.OnSetActive();
    ASSERT_TRUE(page.builtInBox()->isEnabled());
    // Ticking the box puts kBuiltInCommand into both the edit and commandOnError. Unticking it
    // empties the edit.
    page.builtInBox()->click();
    EXPECT_EQ(page.commandEdit()->text(), settings::kBuiltInCommand);
    EXPECT_EQ(page.fields().commandOnError, settings::kBuiltInCommand);
    page.builtInBox()->click();
    EXPECT_EQ(page.commandEdit()->text(), "");
}

// Keys are read in turn. The interval is read before the timeout fails, so it keeps 60 while the
// exchange returns false. The single message carries the failing key, the reinstall text, an error
// icon and an OK button.
TEST(AdvancePage, AFailedReadShowsTheKeyAndViewLogNamesAMissingFile)
{
    RecordingPrompter prompter;
    CUdfPage_Advance page;
    auto record = FakeUser::Create();
    record->Set("Monitor_InterVal (s)", "60");
    record->FailGet("Monitor_Timeout (s)", E_FAIL);
    EXPECT_FALSE(page.ExchangeWithRecord(record.get(), false));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0],
              (ui::MessageRequest{"Monitor_Timeout (s)",
                                  "Unable to retrieve one of the monitor settings, please "
                                  "reinstall Ospreon!",
                                  ui::MessageIcon::Error, ui::MessageButtons::Ok}));
    EXPECT_EQ(page.fields().interval, 60);

    // When the log file does not exist, View Log reports a message naming the path, with no icon.
    page.fields().currentLogFile = QStringLiteral("/nowhere/Site.log");
    page.OnViewLog();
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[1].text, "the log file: /nowhere/Site.log does not exist");
    EXPECT_EQ(prompter.messages[1].icon, ui::MessageIcon::None);
}

// An interval of 60 is below the advised 100 seconds, so the first question is asked. In case two
// a No leads to the second question, because another row holds 60, and its Yes gives true. In case
// three no other row holds 60, so the No ends with false. At 120 nothing is asked.
TEST(AdvancePage, AdviseIntervalAsksItsTwoQuestionsInTurn)
{
    const QString first = QStringLiteral(
        "For best performance, please set interval value above 100 seconds. Do you want to "
        "change now?");
    const QString second = QStringLiteral(
        "For best performance, please enter different interval setting for each monitor. Do "
        "you want to change now?");
    struct Case
    {
        int interval;
        QStringList column;
        std::deque<ui::Answer> answers;
        QStringList asked;
        bool result;
    };
    const Case cases[] = {
        {60, {"60", "120"}, {ui::Answer::Yes}, {first}, true},
        {60, {"120", "60"}, {ui::Answer::No, ui::Answer::Yes}, {first, second}, true},
        {60, {"120", "90"}, {ui::Answer::No}, {first}, false},
        {120, {"120", "130"}, {}, {}, false},
        {120, {"120"}, {}, {}, false},
    };
    for (const Case& c : cases) {
        RecordingPrompter prompter;
        // Each case gets a fresh prompter whose answers are used in order, one for each question
        // asked.
        prompter.answers = c.answers;
        CUdfPage_Advance page;
        page.fields().interval = c.interval;
        EXPECT_EQ(page.AdviseInterval(c.column, 0), c.result) << c.interval;
        QStringList asked;
        for (const ui::MessageRequest& m : prompter.messages)
            asked << m.text;
        EXPECT_EQ(asked, c.asked) << c.interval << " " << c.column.join(',').toStdString();
    }
}

// Each page is wrapped in a WizardStep, and addPage gives the steps to the wizard. The Advanced
// page is later found as a child of its step, so nothing is deleted here by hand.
TEST(Wizard, TheTwoPagesShowTheirButtonsAndFinishStoresTheControls)
{
    QWizard wizard;
    auto* notify = new CUdfPage_Notify;
    auto* advance = new CUdfPage_Advance;
    wizard.addPage(new ui::WizardStep(notify));
    wizard.addPage(new ui::WizardStep(advance));
    wizard.show();

    auto shown = [&](QWizard::WizardButton which) { return wizard.button(which)->isVisible(); };
    // On the first step Back and Next are shown and Finish is not. Inside a wizard, the page's own
    // Apply and Test Notify buttons are hidden.
    EXPECT_TRUE(shown(QWizard::BackButton));
    EXPECT_TRUE(shown(QWizard::NextButton));
    EXPECT_FALSE(shown(QWizard::FinishButton));
    for (QPushButton* button : notify->findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("&Apply") ||
            button->text() == QLatin1String("&Test Notify")) {
            EXPECT_FALSE(button->isVisible()) << button->text().toStdString();
        }
    }

    // On the last step Next gives way to Finish.
    wizard.next();
    ASSERT_EQ(wizard.currentPage()->findChild<CUdfPage_Advance*>(), advance);
    EXPECT_TRUE(shown(QWizard::BackButton));
    EXPECT_FALSE(shown(QWizard::NextButton));
    EXPECT_TRUE(shown(QWizard::FinishButton));

    advance->intervalSpin()->edit()->setText(QStringLiteral("300"));
    advance->commandEdit()->setText(QStringLiteral("restart-site"));
    // Accepting the wizard stores the controls into the Advanced page's fields, with the interval
    // parsed from the spin's edit.
    wizard.accept();
    EXPECT_EQ(advance->fields().interval, 300);
    EXPECT_EQ(advance->fields().commandOnError, "restart-site");
}

} // namespace
} // namespace ospreon::test
