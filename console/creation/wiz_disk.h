#pragma once
// CWizDisk: the first page for a disk monitor: its name, the folder or mount point
// watched and the free space below which the alarm is raised. Next also tests that
// the path is an absolute folder that exists. Its fields are DiskSettings.

#include "console/creation/creation_page.h"
#include "console/settings/type_settings.h"

class QComboBox;

namespace ospreon::creation {

class CWizDisk : public CreationPage
{
    Q_OBJECT

public:
    explicit CWizDisk(CreationHost& host, QWidget* parent = nullptr);

    settings::DiskSettings& fields() { return m_fields; }
    client::RecordValues typeValues() const override;

    QLineEdit* pathEdit() const { return m_path; }
    QComboBox* thresholdBox() const { return m_threshold; }

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    bool checkInput() override;

private:
    settings::DiskSettings m_fields;
    QLineEdit* m_path;
    QComboBox* m_threshold;
};

} // namespace ospreon::creation
