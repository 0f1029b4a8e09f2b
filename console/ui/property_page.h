#pragma once
// PropertyPage: one page of settings, shown as a tab of a PropertySheet or as a
// step of a wizard (WizardStep). A page builds its controls in code as typed
// members, moves values between them and its fields in DoDataExchange, and leaves
// what its page buttons do to whoever holds it: they are signals.

#include <QWidget>

#include "console/ui/data_exchange.h"

class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace ospreon::ui {

// Which of the wizard's buttons a page shows while it is a wizard step.
enum WizardButton : unsigned
{
    WizardBack = 1,
    WizardNext = 2,
    WizardFinish = 4,
};

class PropertyPage : public QWidget
{
    Q_OBJECT

public:
    // `caption` is the tab's text (and the wizard step's title).
    explicit PropertyPage(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption) { m_caption = caption; }

    // Runs the page's data exchange: controls into fields (`saveAndValidate`) or
    // fields into controls. False when a value was refused; its message was shown
    // and the focus put on its control.
    bool UpdateData(bool saveAndValidate = true);

    // Called by the sheet each time the page's tab is selected, and by the wizard
    // each time the step is entered. Pages add their steps and call the base, which
    // shows the fields in the controls.
    virtual void OnSetActive();
    // Called when the page is left (another tab, Next); stores the controls into
    // the fields. False keeps the user on the page.
    virtual bool OnKillActive();
    // The wizard's Finish on this page; stores the controls into the fields.
    virtual bool OnWizardFinish();

    // While the fields are put into the controls: a control's change signal then
    // comes from the page, not from the user.
    bool updatingControls() const { return m_updating; }

    // Edits made in the controls and not yet applied.
    bool isModified() const { return m_modified; }
    void SetModified(bool modified = true);

    // Wizard mode hides the page buttons; the page says which wizard buttons show.
    bool wizardMode() const { return m_wizardMode; }
    void setWizardMode(bool on);
    unsigned wizardButtons() const { return m_wizardButtons; }
    void SetWizardButtons(unsigned buttons);

signals:
    void applyRequested();
    void restoreRequested();
    void testRequested();
    void viewLogRequested();
    void modifiedChanged(bool modified);
    void wizardButtonsChanged(unsigned buttons);

protected:
    virtual void DoDataExchange(DataExchange& dx) = 0;

    // The row of page buttons at the foot of the page; each emits its signal.
    // `test` is empty for a page without a test button.
    QHBoxLayout* makePageButtons(const QString& test = QString());
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* testButton() const { return m_test; }

    // An open-file dialog with `filter` (the framework's form); a chosen path that
    // sorts above a single blank goes into `edit`, and the page is modified.
    bool ChooseFileInto(QLineEdit* edit, const QString& filter);

    // Marks the page modified whenever the user edits a control below `root` (text
    // typed, a box checked, a choice made). Call once the controls exist.
    void watchEdits(QWidget* root);

private:
    void showPageButtons();

    QString m_caption;
    bool m_modified = false;
    bool m_updating = false;
    bool m_wizardMode = false;
    unsigned m_wizardButtons = WizardBack | WizardNext;
    QPushButton* m_apply = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_test = nullptr;
};

} // namespace ospreon::ui
