#pragma once
// CUdfPage_Notify: the Notification page, how a monitor raises the alarm. Its
// fields are a NotifySettings; the page moves them between the record and its
// controls.

#include "console/settings/notify_settings.h"
#include "console/ui/property_page.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ospreon::settings {

class CUdfPage_Notify : public ui::PropertyPage
{
    Q_OBJECT

public:
    explicit CUdfPage_Notify(QWidget* parent = nullptr);

    NotifySettings& fields() { return m_fields; }
    const NotifySettings& fields() const { return m_fields; }

    // Loads the fields from `record`, or writes them into it (the caller ran the
    // data exchange first); a put that fails is added to `faults`.
    bool ExchangeWithRecord(IUser* record, bool save, RecordFaults* faults = nullptr);

    void OnSetActive() override;

    // The controls, for tests and for the wizard's layout.
    QRadioButton* emailMode() const { return m_byEmail; }
    QRadioButton* pagerMode() const { return m_byPager; }
    QLineEdit* emailEdit() const { return m_email; }
    QLineEdit* mailServerEdit() const { return m_server; }
    QLineEdit* subjectEdit() const { return m_subject; }
    QLineEdit* callNumberEdit(int row) const { return m_calls[row]; }
    QLineEdit* shortMessageEdit(int row) const { return m_messages[row]; }
    QLineEdit* soundEdit() const { return m_sound; }

    // The buttons' steps.
    void OnModeClicked(int mode);
    void OnSelectFile();
    void OnPreview();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    NotifySettings m_fields;
    QRadioButton* m_byEmail;
    QRadioButton* m_byPager;
    QLineEdit* m_email;
    QLineEdit* m_server;
    QLineEdit* m_subject;
    QLineEdit* m_calls[3];
    QLineEdit* m_messages[3];
    QLineEdit* m_sound;
};

} // namespace ospreon::settings
