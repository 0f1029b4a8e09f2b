// Dialogs described as data: controls found by id, named for screen readers, and
// radio buttons grouped by their runs.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "console/ui/dialog_template.h"
#include "tests/support/qt_print.h"

namespace ospreon::ui {
namespace {

// Controls with id 0 are labels that cannot be looked up. A label whose text has a mnemonic names
// the field after it. The label with id 1005 splits the radio buttons into two runs. The group
// frames the controls that follow it.
const DialogTemplate kProxyPage{
    140,
    "Proxy",
    {
        {0, ControlKind::Label, "&Server:"},
        {1001, ControlKind::Edit, ""},
        {1002, ControlKind::Check, "&Use proxy"},
        {1003, ControlKind::Radio, "Direct"},
        {1004, ControlKind::Radio, "Through proxy"},
        {1005, ControlKind::Label, "Authentication && retries"},
        {1006, ControlKind::Radio, "Basic"},
        {1007, ControlKind::Radio, "None"},
        {1008, ControlKind::Group, "Account"},
        {0, ControlKind::Label, "&Name:"},
        {1009, ControlKind::ComboEdit, ""},
        {0, ControlKind::Label, "Pass&word:"},
        {1010, ControlKind::Password, ""},
        {1011, ControlKind::Button, "&Test"},
    },
};

// Each control's name comes from its caption without the "&", or for edits and combo boxes from
// the label before it: "Pass&word:" gives "Password:".
TEST(TemplateWidget, ControlsAreFoundByIdAndNamedByCaptionOrLabel)
{
    TemplateWidget page(kProxyPage);
    EXPECT_EQ(page.windowTitle(), "Proxy");
    const struct
    {
        int id;
        const char* className;
        const char* name;
    } cases[] = {
        {1001, "QLineEdit", "Server:"},   {1002, "QCheckBox", "Use proxy"},
        {1003, "QRadioButton", "Direct"}, {1009, "QComboBox", "Name:"},
        {1010, "QLineEdit", "Password:"}, {1011, "QPushButton", "Test"},
        {1008, "QGroupBox", "Account"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        QWidget* control = page.control(c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), c.className);
        EXPECT_EQ(control->accessibleName(), c.name);
        EXPECT_EQ(control->objectName(), QString("control-%1").arg(c.id));
    }
    EXPECT_EQ(page.control(9999), nullptr);
    EXPECT_EQ(page.control(0), nullptr);
    // A typed lookup returns null when the control is of another kind.
    EXPECT_EQ(page.control<QCheckBox>(1001), nullptr);
    EXPECT_EQ(page.control<QLineEdit>(1010)->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(page.control<QComboBox>(1009)->isEditable());
    // A label that names no field shows its text without mnemonic marks.
    EXPECT_EQ(page.control<QLabel>(1005)->text(), "Authentication & retries");
    // The controls after a group are framed by it.
    EXPECT_TRUE(page.control(1008)->isAncestorOf(page.control(1010)));
    // 1001 comes before the group, so the group does not frame it.
    EXPECT_FALSE(page.control(1008)->isAncestorOf(page.control(1001)));
}

// Each run of radio buttons is exclusive on its own. Checking one in the second run leaves the
// first run's choice alone, and checking 1004 unchecks only 1003.
TEST(TemplateWidget, EachRunOfRadioButtonsIsOneGroup)
{
    TemplateWidget page(kProxyPage);
    auto* direct = page.control<QRadioButton>(1003);
    auto* proxy = page.control<QRadioButton>(1004);
    auto* basic = page.control<QRadioButton>(1006);
    auto* none = page.control<QRadioButton>(1007);
    direct->click();
    basic->click();
    EXPECT_TRUE(direct->isChecked());
    EXPECT_TRUE(basic->isChecked());
    proxy->click();
    EXPECT_FALSE(direct->isChecked());
    EXPECT_TRUE(basic->isChecked());
    none->click();
    EXPECT_FALSE(basic->isChecked());
    EXPECT_TRUE(proxy->isChecked());
}

} // namespace
} // namespace ospreon::ui
