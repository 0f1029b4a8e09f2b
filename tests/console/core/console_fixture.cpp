/*
 * Runs the console tests' creation wizards and starts and ends the console application, with
 * helpers built on wardenctl runs through MustRun. RecordingWizardRunner notes the type of each
 * wizard's first page, then hands the shown wizard to the test's drive callback. ConsoleTest keeps
 * the application in m_app. Start must come before frame(), view() or app() are used, and TearDown
 * runs Exit before the base fixture's own TearDown.
 */
#include "tests/console/core/console_fixture.h"

#include "console/settings/snap_view.h"

#include <QCoreApplication>
#include <QWizard>

#include "console/creation/create_wizard.h"
#include "console/creation/creation_page.h"

namespace ospreon::test {

bool RecordingWizardRunner::run(creation::CCreateWizard& wizard)
{
    // The type is noted before drive is checked, so a wizard that is cancelled at once is still
    // counted in types.
    types.push_back(wizard.firstPage()->type().toStdString());
    if (!drive)
        return false;
    QWizard* steps = wizard.wizard();
    steps->show();
    const bool finished = drive(wizard);
    // A wizard a test left open (a refused value) closes with the test's run.
    if (steps->isVisible())
        steps->reject();
    // Both must hold: a drive that returns true while the dialog ended rejected still gives false.
    return finished && steps->result() == QDialog::Accepted;
}

void ConsoleTest::TearDown()
{
    Exit();
    ServiceHomeTest::TearDown();
}

void ConsoleTest::Exit()
{
    if (m_app && m_app->mainFrame())
        m_app->mainFrame()->close();
    // A second Exit finds m_app empty, skips the close and only resets again.
    m_app.reset();
}

void ConsoleTest::Start()
{
    m_app = std::make_unique<console::COspreonApp>(&settings::CSnapView::Make);
    ASSERT_TRUE(m_app->InitInstance({QStringLiteral("ospreon")}));
}

std::string ConsoleTest::AddMonitor(const std::string& type, const std::string& name,
                                    const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string record = MustRun({"add", type, name});
    // The add command prints the record name followed by a newline; trimming it lets the name go
    // straight into the set commands below.
    while (!record.empty() && record.back() == '\n')
        record.pop_back();
    for (const auto& [key, value] : values)
        MustRun({"set", record, key, value});
    return record;
}

std::vector<std::string> ConsoleTest::RowTexts(int row)
{
    std::vector<std::string> texts;
    for (int column = 0; column < view().GetColumnCount(); ++column)
        texts.push_back(view().GetItemText(row, column).toStdString());
    return texts;
}

std::string ConsoleTest::RecordValue(const std::string& record, const std::string& key)
{
    std::string value = MustRun({"get", record, key});
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

void ConsoleTest::SelectRows(std::initializer_list<int> rows)
{
    // Row -1 with an empty state clears the selection of every row first, so afterwards exactly
    // `rows` are selected.
    view().SetItemState(-1, 0, controls::ItemSelected);
    for (int row : rows)
        view().SetItemState(row, controls::ItemSelected, controls::ItemSelected);
}

} // namespace ospreon::test
