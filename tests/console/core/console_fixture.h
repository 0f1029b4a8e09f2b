#pragma once
// The console against the real service objects in a temporary OSPREON_HOME, with
// the recording prompter answering every message box.

#include <memory>
#include <string>
#include <vector>

#include <functional>

#include <gtest/gtest.h>

#include "console/core/main_frame.h"
#include "console/core/ospreon_app.h"
#include "console/core/ospreon_view.h"
#include "console/creation/wizard_runner.h"
#include "tests/service/ctl/ctl_fixture.h"
#include "tests/support/recording_prompter.h"

namespace ospreon::test {

// Runs the creation wizards of a test: notes the type of each and lets `drive` fill
// and finish it (shown, not modal); without `drive` it is cancelled.
class RecordingWizardRunner final : public creation::WizardRunner
{
public:
    bool run(creation::CCreateWizard& wizard) override;

    // The record name's type of each wizard run, in order.
    std::vector<std::string> types;
    // Returns whether it finished the wizard.
    std::function<bool(creation::CCreateWizard&)> drive;

private:
    creation::ScopedWizardRunner m_installed{*this};
};

// A prepared home (setup, Testwarden registered) and a console started on it.
class ConsoleTest : public ServiceHomeTest
{
protected:
    void TearDown() override;

    // Starts the console; the frame, its list and the application stay for the test.
    void Start();
    // Closes the window and ends the console, as at the end of the program.
    void Exit();

    // Adds "TYPE of NAME" with the values given, through wardenctl (another process).
    static std::string
    AddMonitor(const std::string& type, const std::string& name,
               const std::vector<std::pair<std::string, std::string>>& values = {});

    console::CMainFrame& frame() { return *m_app->mainFrame(); }
    console::COspreonView& view() { return *frame().GetMonitorView(); }
    console::COspreonApp& app() { return *m_app; }
    // The texts of one row, column by column.
    std::vector<std::string> RowTexts(int row);
    // One value of a stored monitor, read by wardenctl.
    static std::string RecordValue(const std::string& record, const std::string& key);
    // Selects exactly `rows` of the list.
    void SelectRows(std::initializer_list<int> rows);

    RecordingPrompter prompter;
    // The creation wizards of the start-up and after.
    RecordingWizardRunner wizards;

private:
    std::unique_ptr<console::COspreonApp> m_app;
};

} // namespace ospreon::test
