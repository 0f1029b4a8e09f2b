#pragma once
// CUdfPage_Disk: the type page of the disk space monitors, a drive or network path
// and the free space below which the alarm is raised.

#include "console/settings/type_page.h"
#include "console/settings/type_settings.h"

class QComboBox;
class QLineEdit;

namespace ospreon::settings {

class CUdfPage_Disk : public SettingsTypePage<DiskSettings>
{
    Q_OBJECT

public:
    explicit CUdfPage_Disk(QWidget* parent = nullptr);

    std::optional<QString> parameter() const override { return m_fields.path; }

    QComboBox* thresholdBox() const { return m_threshold; }
    QLineEdit* pathEdit() const { return m_path; }

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    QComboBox* m_threshold;
    QLineEdit* m_path;
};

} // namespace ospreon::settings
