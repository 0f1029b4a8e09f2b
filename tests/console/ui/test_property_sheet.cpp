// Property pages in a sheet: activation fills the controls each time a tab is
// selected, leaving a tab stores them, a value the page refuses keeps the user on
// it, and pages leave and come back as a new monitor is loaded.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include "console/ui/property_page.h"
#include "console/ui/property_sheet.h"
#include "tests/support/recording_prompter.h"

namespace ospreon::test {
namespace {

class NumberPage : public ui::PropertyPage
{
public:
    explicit NumberPage(const QString& caption)
        : ui::PropertyPage(caption), edit(new QLineEdit(this)), first(new QRadioButton(this)),
          second(new QRadioButton(this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(edit);
        layout->addWidget(first);
        layout->addWidget(second);
        watchEdits(this);
    }
    void OnSetActive() override
    {
        ++activations;
        ui::PropertyPage::OnSetActive();
    }

    QLineEdit* edit;
    QRadioButton* first;
    QRadioButton* second;
    int number = 7;
    int choice = 1;
    int activations = 0;

protected:
    void DoDataExchange(ui::DataExchange& dx) override
    {
        ui::DDX_Text(dx, edit, number);
        ui::DDX_Radio(dx, {first, second}, choice);
    }
};

TEST(PropertySheet, TabsActivateTheirPagesAndARefusedValueKeepsTheUserThere)
{
    RecordingPrompter prompter;
    NumberPage one(QStringLiteral("One")), two(QStringLiteral("Two"));
    {
        ui::PropertySheet sheet;
        sheet.AddPage(&one);
        sheet.AddPage(&two);
        EXPECT_EQ(one.activations, 1);
        EXPECT_EQ(one.edit->text(), "7");
        EXPECT_TRUE(one.second->isChecked());

        one.edit->setText(QStringLiteral("12"));
        one.first->setChecked(true);
        sheet.SetActivePage(1);
        EXPECT_EQ(one.number, 12);
        EXPECT_EQ(one.choice, 0);
        EXPECT_EQ(two.activations, 1);

        two.edit->setText(QStringLiteral("twelve"));
        sheet.tabControl()->setCurrentIndex(0);
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].text, "Please enter an integer.");

        // Pages leave without storing their controls and come back showing their
        // fields, as a new monitor is loaded.
        two.edit->setText(QStringLiteral("3"));
        sheet.RemovePage(0);
        sheet.RemovePage(0);
        EXPECT_EQ(sheet.GetPageCount(), 0);
        EXPECT_EQ(one.parent(), nullptr);
        sheet.AddPage(&one);
        sheet.AddPage(&two);
        sheet.SetActivePage(1);
        EXPECT_EQ(two.edit->text(), "7");
        sheet.RemovePage(1);
        sheet.RemovePage(0);
    }
}

TEST(PropertyPage, TypingOrChoosingMarksThePageModified)
{
    NumberPage page(QStringLiteral("Page"));
    EXPECT_FALSE(page.isModified());
    QTest::keyClicks(page.edit, QStringLiteral("1"));
    EXPECT_TRUE(page.isModified());
    page.SetModified(false);
    page.second->click();
    EXPECT_TRUE(page.isModified());
}

} // namespace
} // namespace ospreon::test
