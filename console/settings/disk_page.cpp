/*
 * Lays out the disk space type page and pairs its two controls with the DiskSettings fields. These
 * are an editable threshold box offering ThresholdChoices and an edit for the drive or network
 * path.
 */
#include "console/settings/disk_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "console/ui/page_form.h"

namespace ospreon::settings {

CUdfPage_Disk::CUdfPage_Disk(QWidget* parent)
    : SettingsTypePage(QStringLiteral("Volumewarden"), parent), m_threshold(new QComboBox(this)),
      m_path(new QLineEdit(this))
{
    // The box is editable, so a threshold outside the list can be typed. Both controls are capped
    // at DiskSettings' length limits.
    m_threshold->setEditable(true);
    m_threshold->addItems(ThresholdChoices());
    m_threshold->lineEdit()->setMaxLength(DiskSettings::kThresholdLimit);
    m_path->setMaxLength(DiskSettings::kPathLimit);

    auto* grid = new QGridLayout;
    grid->addWidget(ui::LabelFor(m_threshold, QStringLiteral("When Free Space Less Than"), this), 0,
                    0);
    grid->addWidget(m_threshold, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Mega-, notify me"), this), 0, 2);
    grid->addWidget(ui::LabelFor(m_path, QStringLiteral("Monitor Driver / network path"), this), 1,
                    0, 1, 3);
    grid->addWidget(m_path, 2, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("e.g.: //computername/sharedpath ;  /"), this), 3, 0,
                    1, 3);
    grid->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    // The page buttons include a Test Monitor button, with '&' marking its shortcut letter.
    layout->addLayout(makePageButtons(QStringLiteral("&Test Monitor")));
    watchEdits(this);
}

void CUdfPage_Disk::DoDataExchange(ui::DataExchange& dx)
{
    ui::DDX_CBString(dx, m_threshold, m_fields.threshold);
    ui::DDX_Text(dx, m_path, m_fields.path);
}

} // namespace ospreon::settings
