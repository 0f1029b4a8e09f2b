#pragma once
// WizardStep: a PropertyPage as a step of a QWizard. Entering the step activates
// the page (in wizard mode, so its page buttons are hidden); Next and Finish run
// its data exchange, and a value it refuses keeps the wizard on the step. The page
// says whether Next or Finish shows (Back shows after the first step).

#include <QWizardPage>

namespace ospreon::ui {

class PropertyPage;

class WizardStep : public QWizardPage
{
    Q_OBJECT

public:
    // Takes `page` into the step (the step's child from now on).
    explicit WizardStep(PropertyPage* page, QWidget* parent = nullptr);

    PropertyPage* page() const { return m_page; }

    void initializePage() override;
    bool validatePage() override;
    int nextId() const override;

private:
    void showButtons();

    PropertyPage* m_page;
};

} // namespace ospreon::ui
