/*
 * Builds the Advanced page's controls and moves an AdvancedSettings between them, the monitor
 * record and the user's actions. ExchangeWithRecord loads or saves the fields against the record,
 * and DoDataExchange pairs each field with its control. OnSetActive works out the built-in flag
 * and checks the period's button each time the page is shown. Button and edit signals run the
 * On... handlers, which change the fields and the edits together; the period buttons write
 * m_fields.period directly.
 */
#include "console/settings/advance_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "console/ui/page_form.h"
#include "console/ui/prompter.h"
#include "console/ui/spin_edit.h"
#include "platform/os/clock.h"
#include "platform/os/text_viewer.h"

namespace ospreon::settings {

namespace {

// OnBrowseCommand passes this to ChooseFileInto as is, for both command edits.
const char kCommandFilter[] = "Executable Files|*.exe;*.bat;*.com;*.bin|All Files (*.*)|*.*|";
// ExchangeWithRecord shows this when a load fault's information flag is false, and
// kInformationMissing when it is true.
const char kSettingMissing[] =
    "Unable to retrieve one of the monitor settings, please reinstall Ospreon!";
const char kInformationMissing[] = "Get Monitor Information Error";
const QChar kSlash = QLatin1Char('/');

// Questions about the log folder are asked only while the console's main window
// is on screen.
bool MainWindowVisible()
{
    // Any visible top-level QMainWindow counts; hidden windows and other top-level widgets are
    // skipped.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(top) && top->isVisible())
            return true;
    }
    return false;
}

QPushButton* BrowseButton(QWidget* parent, const QString& name)
{
    auto* button = new QPushButton(QStringLiteral("Browse..."), parent);
    button->setAccessibleName(name);
    return button;
}

} // namespace

// Rows are compared by LeadingNumber of their text. For example, intervals {"60","120","60"} with
// shown 0 and interval 60 give 2, and with shown 2 they give 0. A one-row list gives -1 before any
// comparison.
int FirstEqualInterval(const QStringList& intervals, int shown, int interval)
{
    if (intervals.size() < 2)
        return -1;
    for (int row = 0; row < intervals.size(); ++row) {
        if (row != shown && LeadingNumber(intervals[row]) == interval)
            return row;
    }
    return -1;
}

CUdfPage_Advance::CUdfPage_Advance(QWidget* parent)
    : ui::PropertyPage(QStringLiteral("Advanced"), parent),
      m_builtIn(new QCheckBox(QStringLiteral("use built-in command (restart web server)"))),
      m_command(new QLineEdit), m_failures(new ui::SpinEdit(this)),
      m_repeats(new ui::SpinEdit(this)), m_recovery(new QLineEdit), m_interval(new ui::SpinEdit),
      m_timeout(new ui::SpinEdit), m_logFile(new QLineEdit),
      m_daily(new QRadioButton(QStringLiteral("Daily"))),
      m_monthly(new QRadioButton(QStringLiteral("Monthly"))),
      m_weekly(new QRadioButton(QStringLiteral("Weekly")))
{
    // MakeGroup sets grid to the new group's layout, so each run of addWidget calls below fills
    // the group made just before it.
    QGridLayout* grid = nullptr;
    QGroupBox* onError =
        ui::MakeGroup(QStringLiteral("Run this command when an Error is detected"), this, grid);
    ui::NameControl(m_builtIn, m_builtIn->text());
    ui::NameControl(m_command, QStringLiteral("Command on error"));
    QPushButton* browseCommand =
        BrowseButton(onError, QStringLiteral("Browse for the command on error"));
    grid->addWidget(m_builtIn, 0, 0, 1, 2);
    grid->addWidget(m_command, 1, 0);
    grid->addWidget(browseCommand, 1, 1);
    grid->setColumnStretch(0, 1);

    auto* counts = new QGridLayout;
    counts->addWidget(ui::LabelFor(m_failures,
                                   QStringLiteral("No. of server failures permissible before "
                                                  "triggering an error "),
                                   this),
                      0, 0);
    counts->addWidget(m_failures, 0, 1);
    counts->addWidget(ui::LabelFor(m_repeats,
                                   QStringLiteral("No. of times to repeat the command if server "
                                                  "continue the fail"),
                                   this),
                      1, 0);
    counts->addWidget(m_repeats, 1, 1);
    counts->setColumnStretch(0, 1);

    QGroupBox* onRecovery = ui::MakeGroup(
        QStringLiteral("Invoke the following command upon successful restart of server"), this,
        grid);
    ui::NameControl(m_recovery, QStringLiteral("Command on recovery"));
    QPushButton* browseRecovery =
        BrowseButton(onRecovery, QStringLiteral("Browse for the command on recovery"));
    grid->addWidget(m_recovery, 0, 0);
    grid->addWidget(browseRecovery, 0, 1);
    grid->setColumnStretch(0, 1);

    QGroupBox* times = ui::MakeGroup(QStringLiteral("Time setting"), this, grid);
    ui::AddLabelledRow(grid, 0, m_interval, QStringLiteral("Interval"), times);
    grid->addWidget(new QLabel(QStringLiteral("Second(s)"), times), 0, 2);
    ui::AddLabelledRow(grid, 1, m_timeout, QStringLiteral("Time out"), times);
    grid->addWidget(new QLabel(QStringLiteral("Second(s)"), times), 1, 2);
    grid->setColumnStretch(2, 1);

    QGroupBox* log = ui::MakeGroup(QStringLiteral("Logfile Setting"), this, grid);
    ui::NameControl(m_logFile, QStringLiteral("Log file"));
    QPushButton* browseLog = BrowseButton(log, QStringLiteral("Browse for the log folder"));
    auto* viewLog = new QPushButton(QStringLiteral("View Log .."), log);
    ui::NameControl(viewLog, QStringLiteral("View Log"));
    auto* periods = new QHBoxLayout;
    for (QRadioButton* button : {m_daily, m_monthly, m_weekly})
        periods->addWidget(button);
    periods->addStretch();
    periods->addWidget(viewLog);
    grid->addWidget(m_logFile, 0, 0);
    grid->addWidget(browseLog, 0, 1);
    grid->addLayout(periods, 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(onError);
    layout->addLayout(counts);
    layout->addWidget(onRecovery);
    layout->addWidget(times);
    layout->addWidget(log);
    layout->addStretch();
    layout->addLayout(makePageButtons());

    // Both command edits share one handler, which is told which edit to fill.
    connect(browseCommand, &QPushButton::clicked, this, [this] { OnBrowseCommand(m_command); });
    connect(browseRecovery, &QPushButton::clicked, this, [this] { OnBrowseCommand(m_recovery); });
    connect(browseLog, &QPushButton::clicked, this, [this] { OnBrowseLogFolder(); });
    // editingFinished comes on Return or on focus loss, so the folder check runs once per edit,
    // not once per keystroke.
    connect(m_logFile, &QLineEdit::editingFinished, this, [this] { OnLeaveLogFile(); });
    // Toggled, not clicked: a screen reader's action toggles a button without a click.
    connect(m_builtIn, &QCheckBox::toggled, this, [this] {
        // OnBuiltInCommand overwrites the command field and its edit, so it runs only while
        // updatingControls() is false.
        if (!updatingControls())
            OnBuiltInCommand();
    });
    // A button's toggled signal also fires when it turns off; only the button turning on writes
    // its period, which each lambda captures by value.
    for (int period : {Daily, Monthly, Weekly}) {
        connect(periodButton(period), &QRadioButton::toggled, this, [this, period](bool on) {
            if (on)
                m_fields.period = period;
        });
    }
    // View Log only emits the page's viewLogRequested signal; OnViewLog is not connected here.
    connect(viewLog, &QPushButton::clicked, this, &PropertyPage::viewLogRequested);
    watchEdits(this);
}

QRadioButton* CUdfPage_Advance::periodButton(int period) const
{
    // Any value other than Daily or Monthly, whether Weekly or unknown, maps to the weekly button.
    switch (period) {
    case Daily:
        return m_daily;
    case Monthly:
        return m_monthly;
    default:
        return m_weekly;
    }
}

void CUdfPage_Advance::DoDataExchange(ui::DataExchange& dx)
{
    ui::DDX_Text(dx, m_command, m_fields.commandOnError);
    ui::DDX_Text(dx, m_interval->edit(), m_fields.interval);
    ui::DDX_Text(dx, m_failures->edit(), m_fields.failures);
    ui::DDX_Text(dx, m_repeats->edit(), m_fields.repeats);
    ui::DDX_Text(dx, m_timeout->edit(), m_fields.timeout);
    ui::DDX_Text(dx, m_recovery, m_fields.commandOnRecovery);
    ui::DDX_Text(dx, m_logFile, m_fields.logFile);
    ui::DDX_Check(dx, m_builtIn, m_fields.builtInCommand);
}

bool CUdfPage_Advance::ExchangeWithRecord(IUser* record, bool save, RecordFaults* faults)
{
    // A save always returns true. When no faults list is given, faults go into a local list that
    // is then dropped.
    if (save) {
        RecordFaults local;
        m_fields.save(record, faults ? *faults : local);
        return true;
    }
    // os::LocalNow() dates the current log file. A fault leaves in place the fields already read
    // before it.
    const std::optional<AdvancedSettings::LoadFault> fault = m_fields.load(record, os::LocalNow());
    if (!fault)
        return true;
    // The key is the message text, and the information flag picks which of the two texts goes in
    // the fourth argument.
    ui::MessageBox(fault->key, ui::MessageIcon::Error, ui::MessageButtons::Ok,
                   QString::fromLatin1(fault->information ? kInformationMissing : kSettingMissing));
    return false;
}

bool CUdfPage_Advance::AdviseInterval(const QStringList& intervals, int shown)
{
    // The limit of 100 is advice only, since save raises the interval just to kMinInterval. Yes
    // returns at once, while No goes on to the duplicate check. So an interval of 60, with another
    // row also at 60, asks twice.
    if (m_fields.interval < 100) {
        const ui::Answer answer = ui::MessageBox(
            QStringLiteral("For best performance, please set interval value above 100 seconds. "
                           "Do you want to change now?"),
            ui::MessageIcon::Information, ui::MessageButtons::YesNo);
        if (answer == ui::Answer::Yes)
            return true;
    }
    if (FirstEqualInterval(intervals, shown, m_fields.interval) < 0)
        return false;
    return ui::MessageBox(QStringLiteral("For best performance, please enter different interval "
                                         "setting for each monitor. Do you want to change now?"),
                          ui::MessageIcon::Information,
                          ui::MessageButtons::YesNo) == ui::Answer::Yes;
}

void CUdfPage_Advance::OnSetActive()
{
    // For web monitors the check box is enabled and set from the command: the built-in name in any
    // letter case counts as built-in. For other types the box is disabled and builtInCommand keeps
    // its value.
    if (m_fields.webFlag) {
        m_builtIn->setEnabled(true);
        m_fields.builtInCommand = m_fields.commandOnError.compare(QLatin1String(kBuiltInCommand),
                                                                  Qt::CaseInsensitive) == 0;
    } else {
        m_builtIn->setEnabled(false);
    }
    if (wizardMode())
        SetWizardButtons(ui::WizardBack | ui::WizardFinish);
    {
        // The page shows its field; no toggle signal is an edit here.
        const QSignalBlocker daily(m_daily), monthly(m_monthly), weekly(m_weekly);
        // With an unknown period the weekly button is checked, while m_fields.period stays as it
        // was.
        periodButton(m_fields.period)->setChecked(true);
    }
    ui::PropertyPage::OnSetActive();
}

// The chooser's result is ignored; ChooseFileInto alone decides whether the edit changes.
void CUdfPage_Advance::OnBrowseCommand(QLineEdit* edit)
{
    (void)ChooseFileInto(edit, QString::fromLatin1(kCommandFilter));
}

void CUdfPage_Advance::OnBrowseLogFolder()
{
    ui::FolderRequest request;
    request.title = QStringLiteral("Select a Starting Directory");
    std::optional<QString> chosen = ui::CurrentPrompter().folderName(request);
    // Nothing changes when the dialog is cancelled or returns a single character such as "/".
    if (!chosen || chosen->size() <= 1)
        return;
    QString folder = *chosen;
    // A trailing slash is dropped so that the join below gives one '/': "/var/log/" becomes
    // "/var/log".
    if (folder.endsWith(kSlash))
        folder.chop(1);
    const QString current = m_logFile->text();
    const qsizetype slash = current.lastIndexOf(kSlash);
    // The file name after the last '/' is kept, so "/old/Mon.log" with folder "/var/log" gives
    // "/var/log/Mon.log". Text with no '/' is replaced by the monitor's name plus ".log".
    m_logFile->setText(slash >= 0 ? folder + current.mid(slash)
                                  : QStringLiteral("%1/%2.log").arg(folder, m_fields.monitorName));
    // Set explicitly, because the setText above emits no textEdited.
    SetModified(true);
}

void CUdfPage_Advance::OnLeaveLogFile()
{
    const QString text = m_logFile->text();
    const qsizetype slash = text.lastIndexOf(kSlash);
    // With no '/', or a '/' only at the start, there is no folder to check. The text is cleared
    // only while the main window is visible and is otherwise left as typed.
    if (slash <= 0) {
        if (MainWindowVisible())
            m_logFile->clear();
        return;
    }
    const QString folder = text.left(slash);
    const QFileInfo info(folder);
    // An existing folder that is readable and writable needs nothing. Without a visible main
    // window no question is asked, whatever state the folder is in.
    if ((info.isDir() && info.isReadable() && info.isWritable()) || !MainWindowVisible())
        return;
    const ui::Answer answer = ui::MessageBox(
        QStringLiteral("Directory %1 does not exist, do you want to create it?").arg(folder),
        ui::MessageIcon::Information, ui::MessageButtons::YesNo);
    if (answer != ui::Answer::Yes)
        return;
    // QDir::mkdir creates only the last level, so a missing parent folder makes it fail. On
    // failure, focus returns to the edit for a new name.
    if (!QDir().mkdir(folder)) {
        ui::MessageBox(QStringLiteral("Unable to create directory!"), ui::MessageIcon::Error);
        m_logFile->setFocus(Qt::OtherFocusReason);
    }
}

void CUdfPage_Advance::OnBuiltInCommand()
{
    // Checking sets the command to kBuiltInCommand, and unchecking clears it whatever was typed
    // before. The edit is set directly so that it matches the field.
    m_fields.builtInCommand = m_builtIn->isChecked();
    m_fields.commandOnError =
        m_fields.builtInCommand ? QString::fromLatin1(kBuiltInCommand) : QString();
    m_command->setText(m_fields.commandOnError);
}

void CUdfPage_Advance::OnViewLog()
{
    // currentLogFile is the dated file found at load, not the pattern in the edit, so unsaved
    // edits do not change which file opens.
    const QString file = m_fields.currentLogFile;
    if (!QFileInfo::exists(file)) {
        ui::MessageBox(QStringLiteral("the log file: %1 does not exist").arg(file));
        return;
    }
    // A missing file gets only a message; if the viewer fails to open, its error message is shown
    // as details.
    if (Result<void> opened = os::OpenInTextViewer(file.toStdString()); !opened)
        ui::MessageBoxWithDetails(QStringLiteral("Unable to show the log file %1.").arg(file),
                                  QString::fromStdString(opened.error().message),
                                  ui::MessageIcon::Warning);
}

} // namespace ospreon::settings
