#include "console/ui/wizard_step.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWizard>

#include "console/ui/property_page.h"

namespace ospreon::ui {

WizardStep::WizardStep(PropertyPage* page, QWidget* parent) : QWizardPage(parent), m_page(page)
{
    setTitle(page->caption());
    page->setWizardMode(true);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    connect(page, &PropertyPage::wizardButtonsChanged, this, [this] { showButtons(); });
}

void WizardStep::initializePage()
{
    m_page->OnSetActive();
    showButtons();
}

bool WizardStep::validatePage()
{
    const bool finishing = wizard() && wizard()->nextId() == -1;
    return finishing ? m_page->OnWizardFinish() : m_page->OnKillActive();
}

int WizardStep::nextId() const
{
    // A step that offers Finish and not Next ends the wizard.
    const unsigned buttons = m_page->wizardButtons();
    if ((buttons & WizardFinish) && !(buttons & WizardNext))
        return -1;
    return QWizardPage::nextId();
}

void WizardStep::showButtons()
{
    // The wizard shows Next while the step has a next one and Finish on a final
    // step; it reads both again when told the step changed.
    setFinalPage((m_page->wizardButtons() & WizardFinish) != 0);
    emit completeChanged();
}

} // namespace ospreon::ui
