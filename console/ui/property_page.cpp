/*
 * Runs a page's data exchange and the plumbing around it: activation hooks, the modified flag,
 * wizard buttons and the Apply/Restore/Test row. While fields are loaded into controls, m_updating
 * is raised so the toggle watcher from watchEdits can tell the page's own changes from the user's.
 * The buttons only emit signals, for the page's holder to act on.
 */
#include "console/ui/property_page.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "console/ui/prompter.h"

namespace ospreon::ui {

PropertyPage::PropertyPage(const QString& caption, QWidget* parent)
    : QWidget(parent), m_caption(caption)
{
    setAccessibleName(caption);
}

bool PropertyPage::UpdateData(bool saveAndValidate)
{
    DataExchange dx(saveAndValidate);
    // The previous value is restored afterwards, so an exchange started inside another keeps the
    // outer one's loading state intact.
    const bool updating = m_updating;
    m_updating = !saveAndValidate;
    DoDataExchange(dx);
    m_updating = updating;
    return !dx.failed();
}

void PropertyPage::OnSetActive()
{
    (void)UpdateData(false);
}

bool PropertyPage::OnKillActive()
{
    return UpdateData(true);
}

bool PropertyPage::OnWizardFinish()
{
    return UpdateData(true);
}

void PropertyPage::SetModified(bool modified)
{
    // modifiedChanged fires only on a real change, so repeated SetModified(true) calls from every
    // keystroke stay silent.
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

void PropertyPage::setWizardMode(bool on)
{
    m_wizardMode = on;
    showPageButtons();
}

void PropertyPage::SetWizardButtons(unsigned buttons)
{
    m_wizardButtons = buttons;
    emit wizardButtonsChanged(buttons);
}

QHBoxLayout* PropertyPage::makePageButtons(const QString& test)
{
    auto* row = new QHBoxLayout;
    auto make = [this, row](const QString& text, void (PropertyPage::*signal)()) {
        auto* button = new QPushButton(text, this);
        // Not auto-default, so a focused page button does not become the one Enter presses in a
        // dialog.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, signal);
        row->addWidget(button);
        return button;
    };
    row->addStretch();
    m_apply = make(tr("&Apply"), &PropertyPage::applyRequested);
    m_restore = make(tr("&Restore"), &PropertyPage::restoreRequested);
    if (!test.isEmpty())
        m_test = make(test, &PropertyPage::testRequested);
    showPageButtons();
    return row;
}

void PropertyPage::showPageButtons()
{
    // m_test stays null for a page without a test caption; all three are null before
    // makePageButtons runs.
    for (QPushButton* button : {m_apply, m_restore, m_test}) {
        if (button)
            button->setHidden(m_wizardMode);
    }
}

bool PropertyPage::ChooseFileInto(QLineEdit* edit, const QString& filter)
{
    FileRequest request;
    request.filter = filter;
    request.hideReadOnly = true;
    const std::optional<QString> chosen = CurrentPrompter().fileName(request);
    // A cancelled dialog, an empty path, or a path comparing at or below a single blank leaves the
    // field and the modified flag untouched.
    if (!chosen || chosen->compare(QStringLiteral(" ")) <= 0)
        return false;
    edit->setText(*chosen);
    SetModified(true);
    return true;
}

void PropertyPage::watchEdits(QWidget* root)
{
    auto modified = [this] { SetModified(true); };
    // textEdited comes only from the user, never from setText, so loading values does not mark the
    // page.
    for (auto* edit : root->findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::textEdited, this, modified);
    for (auto* edit : root->findChildren<QPlainTextEdit*>()) {
        // textChanged also fires for text set by code; only keys typed count.
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
            if (edit->hasFocus())
                SetModified(true);
        });
    }
    for (auto* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isCheckable())
            continue;
        // A toggle the page makes while it shows its fields is not an edit.
        connect(button, &QAbstractButton::toggled, this, [this] {
            if (!m_updating)
                SetModified(true);
        });
    }
    // activated, unlike currentIndexChanged, fires only for a choice the user makes.
    for (auto* box : root->findChildren<QComboBox*>())
        connect(box, &QComboBox::activated, this, modified);
}

} // namespace ospreon::ui
