#pragma once
// CUdfPage_Pop3 and CUdfPage_Smtp: the type pages of the mail server monitors, a
// server address with an account to log in to or to send from and to.

#include "console/settings/type_page.h"
#include "console/settings/type_settings.h"

class QLineEdit;

namespace ospreon::settings {

class CUdfPage_Pop3 : public SettingsTypePage<Pop3Settings>
{
    Q_OBJECT

public:
    explicit CUdfPage_Pop3(QWidget* parent = nullptr);

    std::optional<QString> parameter() const override { return m_fields.server; }

    QLineEdit* serverEdit() const { return m_server; }

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    QLineEdit* m_server;
    QLineEdit* m_password;
    QLineEdit* m_account;
};

class CUdfPage_Smtp : public SettingsTypePage<SmtpSettings>
{
    Q_OBJECT

public:
    explicit CUdfPage_Smtp(QWidget* parent = nullptr);

    std::optional<QString> parameter() const override { return m_fields.server; }

    QLineEdit* serverEdit() const { return m_server; }

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    QLineEdit* m_from;
    QLineEdit* m_to;
    QLineEdit* m_server;
};

} // namespace ospreon::settings
