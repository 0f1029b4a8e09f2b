/*
 * Keeps the installed runner in one file-level pointer. Each guard saves the previous pointer and
 * restores it, so nested guards unwind in order.
 */
#include "console/creation/wizard_runner.h"

namespace ospreon::creation {

namespace {

WizardRunner* g_runner = nullptr;

} // namespace

WizardRunner* CurrentWizardRunner()
{
    return g_runner;
}

ScopedWizardRunner::ScopedWizardRunner(WizardRunner& runner) : m_previous(g_runner)
{
    g_runner = &runner;
}

ScopedWizardRunner::~ScopedWizardRunner()
{
    g_runner = m_previous;
}

} // namespace ospreon::creation
