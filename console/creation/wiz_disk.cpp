/*
 * First wizard page for a volume monitor: a name, a path, and a free-space threshold in MB that is
 * chosen or typed in an editable list. On Next the name must not already be in the list, and the
 * threshold must be digits only. The path must be one that os::GetDriveType reports as neither
 * Unknown nor NoRootDir. The path and threshold strings then become the record's values through
 * client::DiskParameters.
 */
#include "console/creation/wiz_disk.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include "console/ui/page_form.h"
#include "console/ui/prompter.h"
#include "platform/os/drive_type.h"

namespace ospreon::creation {

using settings::DiskSettings;

CWizDisk::CWizDisk(CreationHost& host, QWidget* parent)
    : CreationPage(QStringLiteral("HardDiskMonitor"), QStringLiteral("Volumewarden"), 30, host,
                   parent),
      m_path(new QLineEdit(this)), m_threshold(new QComboBox(this))
{
    // An empty message here would switch the duplicate test off.
    setDuplicateMessage(
        QStringLiteral("This monitor name already exists, please enter a unique name"));
    // The plug-in's own default, the first choice of the list.
    m_fields.threshold = settings::ThresholdChoices().value(0);
    m_path->setMaxLength(DiskSettings::kPathLimit);
    m_threshold->setEditable(true);
    m_threshold->addItems(settings::ThresholdChoices());
    // The typed text is limited, as well as the choices offered.
    m_threshold->lineEdit()->setMaxLength(DiskSettings::kThresholdLimit);

    auto* grid = new QGridLayout;
    grid->addWidget(ui::LabelFor(nameEdit(), QStringLiteral("Monitor Name"), this), 0, 0);
    grid->addWidget(nameEdit(), 0, 1, 1, 2);
    grid->addWidget(ui::LabelFor(m_path, QStringLiteral("Monitor Driver / network path"), this), 1,
                    0, 1, 3);
    grid->addWidget(m_path, 2, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("e.g.: /mnt/share ;  /"), this), 3, 0, 1, 3);
    grid->addWidget(ui::LabelFor(m_threshold, QStringLiteral("When Free Space Less Than"), this), 4,
                    0);
    grid->addWidget(m_threshold, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Mega-, notify me"), this), 4, 2);
    grid->setColumnStretch(2, 1);
    layOutWithCopyButton(grid);
}

void CWizDisk::DoDataExchange(ui::DataExchange& dx)
{
    exchangeName(dx);
    ui::DDX_Text(dx, m_path, m_fields.path);
    ui::DDV_MaxChars(dx, m_path, m_fields.path, DiskSettings::kPathLimit);
    ui::DDX_CBString(dx, m_threshold, m_fields.threshold);
}

bool CWizDisk::checkInput()
{
    // The free space below which the alarm goes, in whole MB.
    static const QRegularExpression kWholeNumber(QStringLiteral("^[0-9]+$"));
    // Digits only: "500" and "007" pass, while "", "-5", "1.5" and " 500" are refused.
    if (!kWholeNumber.match(m_fields.threshold).hasMatch()) {
        ui::MessageBox(QStringLiteral("Please enter an integer."), ui::MessageIcon::Warning);
        m_threshold->setFocus();
        return false;
    }
    // The path exactly as typed.
    switch (os::GetDriveType(m_fields.path.toStdString())) {
    case os::DriveType::Unknown:
        ui::MessageBox(QStringLiteral("The drive letter is invalid."), ui::MessageIcon::Warning);
        break;
    case os::DriveType::NoRootDir:
        ui::MessageBox(
            QStringLiteral(
                "The root path is invalid. For example, no volume is mounted at the path."),
            ui::MessageIcon::Warning);
        break;
    // Any other drive type is accepted.
    default:
        return true;
    }
    // Both refusals put the cursor back in the path.
    m_path->setFocus();
    return false;
}

client::RecordValues CWizDisk::typeValues() const
{
    return client::DiskParameters(m_fields.path.toStdString(), m_fields.threshold.toStdString());
}

} // namespace ospreon::creation
