#pragma once
// How the creation wizard runs: modally on screen, unless a runner is installed.
// Tests install one that drives the wizard through next() and accept() or cancels
// it, as they install a recording prompter for message boxes.

namespace ospreon::creation {

class CCreateWizard;

class WizardRunner
{
public:
    virtual ~WizardRunner() = default;
    // Runs `wizard`; true when it was finished.
    virtual bool run(CCreateWizard& wizard) = 0;
};

// The runner installed last; null when the wizard runs on screen.
WizardRunner* CurrentWizardRunner();

// Installs `runner` (not owned) until the guard ends; guards nest.
class ScopedWizardRunner
{
public:
    explicit ScopedWizardRunner(WizardRunner& runner);
    ~ScopedWizardRunner();
    ScopedWizardRunner(const ScopedWizardRunner&) = delete;
    ScopedWizardRunner& operator=(const ScopedWizardRunner&) = delete;

private:
    WizardRunner* m_previous;
};

} // namespace ospreon::creation
