/*
 * Offers the list's record names that start with a type prefix, in a drop-down sorted with case
 * ignored. The chosen text is kept only when OK is pressed.
 */
#include "console/creation/copy_settings_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "console/ui/page_form.h"

namespace ospreon::creation {

QStringList CopyCandidates(const QStringList& names, const QString& prefix)
{
    QStringList candidates;
    for (const QString& name : names) {
        // With the prefix "Pagewarden", "pagewarden of mail" is offered and "Relaywarden of mail"
        // is not.
        if (name.startsWith(prefix, Qt::CaseInsensitive))
            candidates << name;
    }
    return candidates;
}

CCopySettingsDlg::CCopySettingsDlg(const QString& prefix, const QStringList& names, QWidget* parent)
    : QDialog(parent), m_choices(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("Copy settings from ..."));
    ui::NameControl(m_choices, QStringLiteral("Monitor to copy from"));
    QStringList sorted = CopyCandidates(names, prefix);
    sorted.sort(Qt::CaseInsensitive);
    m_choices->addItems(sorted);
    // Nothing is chosen until the user chooses.
    m_choices->setCurrentIndex(-1);
    // Wide enough for 40 characters, however long the names are.
    m_choices->setMinimumContentsLength(40);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_choices);
    layout->addWidget(buttons);
}

void CCopySettingsDlg::accept()
{
    // Read on OK only, so Cancel leaves the name empty. OK with nothing chosen also gives an empty
    // name, because the current index starts at -1.
    m_chosen = m_choices->currentText();
    QDialog::accept();
}

} // namespace ospreon::creation
