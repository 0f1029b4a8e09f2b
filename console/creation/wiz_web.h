#pragma once
// CWizWeb: "Add Web Monitor", the first page for a web monitor: its name, the URL
// with "Check URL", the site's credentials and what a good page is. Its fields are
// the web page's WebSettings.

#include "console/creation/creation_page.h"
#include "console/settings/type_settings.h"

class QRadioButton;

namespace ospreon::creation {

class CWizWeb : public CreationPage
{
    Q_OBJECT

public:
    static constexpr int kUrlLimit = 200;
    static constexpr int kUserLimit = 20;
    static constexpr int kPasswordLimit = 10;
    static constexpr int kFlagLimit = 100;

    explicit CWizWeb(CreationHost& host, QWidget* parent = nullptr);

    settings::WebSettings& fields() { return m_fields; }
    client::RecordValues typeValues() const override;
    void OnSetActive() override;

    QLineEdit* urlEdit() const { return m_url; }
    QLineEdit* sizeEdit() const { return m_size; }
    QLineEdit* flagEdit() const { return m_flag; }
    QLineEdit* sumEdit() const { return m_sum; }
    QLineEdit* userEdit() const { return m_user; }
    QLineEdit* passwordEdit() const { return m_password; }
    QRadioButton* choiceButton(int choice) const;
    QPushButton* checkButton() const { return m_check; }

    // "Check URL": fetches the page, shows it, and fills in its size and byte sum.
    void OnCheckUrl();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    bool checkInput() override;
    void copyFrom(IUser* record) override;

private:
    void showChoice();

    settings::WebSettings m_fields;
    QLineEdit* m_url;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QRadioButton* m_bySize;
    QRadioButton* m_byFlag;
    QRadioButton* m_bySum;
    QLineEdit* m_size;
    QLineEdit* m_flag;
    QLineEdit* m_sum;
    QPushButton* m_check;
};

} // namespace ospreon::creation
