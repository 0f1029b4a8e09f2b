#pragma once
// CUdfPage_Advance: the Advanced page, what the service does around a monitor's
// checks. Its fields are an AdvancedSettings; the page moves them between the
// record and its controls.

#include "console/settings/advanced_settings.h"
#include "console/ui/property_page.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace ospreon::ui {
class SettingsHost;
class SpinEdit;
} // namespace ospreon::ui

namespace ospreon::settings {

class CUdfPage_Advance : public ui::PropertyPage
{
    Q_OBJECT

public:
    explicit CUdfPage_Advance(QWidget* parent = nullptr);

    AdvancedSettings& fields() { return m_fields; }
    const AdvancedSettings& fields() const { return m_fields; }

    // Loads the fields from `record` (a key that cannot be read is shown in a
    // message box and stops the load), or writes them into it (the caller ran the
    // data exchange first); a put that fails is added to `faults`.
    bool ExchangeWithRecord(IUser* record, bool save, RecordFaults* faults = nullptr);

    // After a save: whether the user wants to change the interval now. `intervals`
    // is the list's interval column, `shown` the row this monitor is on.
    bool AdviseInterval(const QStringList& intervals, int shown);

    void OnSetActive() override;

    QLineEdit* commandEdit() const { return m_command; }
    QLineEdit* recoveryEdit() const { return m_recovery; }
    QLineEdit* logFileEdit() const { return m_logFile; }
    QCheckBox* builtInBox() const { return m_builtIn; }
    ui::SpinEdit* intervalSpin() const { return m_interval; }
    ui::SpinEdit* timeoutSpin() const { return m_timeout; }
    ui::SpinEdit* failuresSpin() const { return m_failures; }
    ui::SpinEdit* repeatsSpin() const { return m_repeats; }
    QRadioButton* periodButton(int period) const;

    // The buttons' steps.
    void OnBrowseCommand(QLineEdit* edit);
    void OnBrowseLogFolder();
    void OnLeaveLogFile();
    void OnBuiltInCommand();
    void OnViewLog();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    AdvancedSettings m_fields;
    QCheckBox* m_builtIn;
    QLineEdit* m_command;
    ui::SpinEdit* m_failures;
    ui::SpinEdit* m_repeats;
    QLineEdit* m_recovery;
    ui::SpinEdit* m_interval;
    ui::SpinEdit* m_timeout;
    QLineEdit* m_logFile;
    QRadioButton* m_daily;
    QRadioButton* m_monthly;
    QRadioButton* m_weekly;
};

// The row of `intervals` other than `shown` whose number equals `interval`; -1
// when there is none or the list has fewer than two rows.
int FirstEqualInterval(const QStringList& intervals, int shown, int interval);

} // namespace ospreon::settings
