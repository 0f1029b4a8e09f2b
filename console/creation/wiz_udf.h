#pragma once
// CWizUDF: the first page for a monitor of a plug-in type: its name only. The
// plug-in declares its own settings, which the user sets in the settings window
// after the monitor is made.

#include "console/creation/creation_page.h"

namespace ospreon::creation {

class CWizUDF : public CreationPage
{
    Q_OBJECT

public:
    // `type` is the plug-in type's name as the catalogue reported it.
    CWizUDF(const QString& type, CreationHost& host, QWidget* parent = nullptr);

    client::RecordValues typeValues() const override { return {}; }

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
};

} // namespace ospreon::creation
