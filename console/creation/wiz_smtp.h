#pragma once
// CWizSmtp: "Add SMTP Monitor", the first page for an SMTP monitor: its name, the
// server, and the two accounts of the test mail. Its fields are SmtpSettings.

#include "console/creation/creation_page.h"
#include "console/settings/type_settings.h"

namespace ospreon::creation {

class CWizSmtp : public CreationPage
{
    Q_OBJECT

public:
    static constexpr int kServerLimit = 30;
    static constexpr int kAccountLimit = 40;

    explicit CWizSmtp(CreationHost& host, QWidget* parent = nullptr);

    settings::SmtpSettings& fields() { return m_fields; }
    client::RecordValues typeValues() const override;

    QLineEdit* serverEdit() const { return m_server; }
    QLineEdit* fromEdit() const { return m_from; }
    QLineEdit* toEdit() const { return m_to; }

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void copyFrom(IUser* record) override;

private:
    settings::SmtpSettings m_fields;
    QLineEdit* m_server;
    QLineEdit* m_from;
    QLineEdit* m_to;
};

} // namespace ospreon::creation
