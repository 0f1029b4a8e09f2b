#pragma once
// CWizPop: "Add Pop3 Monitor", the first page for a POP3 monitor: its name, the
// server, and the test account with its password. Its fields are Pop3Settings.

#include "console/creation/creation_page.h"
#include "console/settings/type_settings.h"

namespace ospreon::creation {

class CWizPop : public CreationPage
{
    Q_OBJECT

public:
    static constexpr int kServerLimit = 40;
    static constexpr int kAccountLimit = 40;
    static constexpr int kPasswordLimit = 20;

    explicit CWizPop(CreationHost& host, QWidget* parent = nullptr);

    settings::Pop3Settings& fields() { return m_fields; }
    client::RecordValues typeValues() const override;

    QLineEdit* serverEdit() const { return m_server; }
    QLineEdit* accountEdit() const { return m_account; }
    QLineEdit* passwordEdit() const { return m_password; }

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    settings::Pop3Settings m_fields;
    QLineEdit* m_server;
    QLineEdit* m_account;
    QLineEdit* m_password;
};

} // namespace ospreon::creation
