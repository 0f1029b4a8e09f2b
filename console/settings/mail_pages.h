#pragma once
// CUdfPage_Pop3 and CUdfPage_Smtp: the type pages of the mail server monitors, a
// server address with an account to log in to or to send from and to.

#include "console/settings/type_page.h"
#include "console/settings/type_settings.h"

class QLineEdit;

namespace ospreon::settings {

class CUdfPage_Pop3 : public TypePage
{
    Q_OBJECT

public:
    explicit CUdfPage_Pop3(QWidget* parent = nullptr);

    Pop3Settings& fields() { return m_fields; }
    bool LoadFromRecord(IUser* record) override { return m_fields.load(record); }
    std::optional<QString> parameter() const override { return m_fields.server; }
    void SaveToRecord(IUser* record, RecordFaults& faults) override
    {
        m_fields.save(record, faults);
    }

    QLineEdit* serverEdit() const { return m_server; }

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    Pop3Settings m_fields;
    QLineEdit* m_server;
    QLineEdit* m_password;
    QLineEdit* m_account;
};

class CUdfPage_Smtp : public TypePage
{
    Q_OBJECT

public:
    explicit CUdfPage_Smtp(QWidget* parent = nullptr);

    SmtpSettings& fields() { return m_fields; }
    bool LoadFromRecord(IUser* record) override { return m_fields.load(record); }
    std::optional<QString> parameter() const override { return m_fields.server; }
    void SaveToRecord(IUser* record, RecordFaults& faults) override
    {
        m_fields.save(record, faults);
    }

    QLineEdit* serverEdit() const { return m_server; }

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    SmtpSettings m_fields;
    QLineEdit* m_from;
    QLineEdit* m_to;
    QLineEdit* m_server;
};

} // namespace ospreon::settings
