#pragma once
// COptionsDlg: "Ospreon Options Setting", the console's program-wide options: the
// proxy (the user's profile) and the monitor service's log and backup files (its
// configuration). The dialog only shows and takes the values; the frame stores them.

#include <QDialog>

#include "console/options/proxy_options.h"
#include "console/options/service_file_options.h"
#include "console/ui/property_page.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace ospreon::options {

// The dialog's controls and their exchange, as a page.
class COptionsPage : public ui::PropertyPage
{
    Q_OBJECT

public:
    explicit COptionsPage(QWidget* parent = nullptr);

    ProxyOptions proxy;
    int port = 0;
    ServiceFileOptions files;

    QCheckBox* proxyBox() const { return m_byProxy; }
    QLineEdit* serverEdit() const { return m_server; }
    QLineEdit* portEdit() const { return m_port; }
    QLineEdit* logFolderEdit() const { return m_logFolder; }
    QLineEdit* backupEdit() const { return m_backup; }
    QRadioButton* periodButton(int period) const;

    void OnBrowseLogFolder();
    void OnBrowseBackup();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    QCheckBox* m_byProxy;
    QLineEdit* m_server;
    QLineEdit* m_port;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_logFolder;
    QRadioButton* m_daily;
    QRadioButton* m_weekly;
    QRadioButton* m_monthly;
    QLineEdit* m_backup;
};

class COptionsDlg : public QDialog
{
    Q_OBJECT

public:
    // Shows the profile's proxy and `files`, the service's current values.
    COptionsDlg(const ServiceFileOptions& files, QWidget* parent = nullptr);

    COptionsPage& page() { return *m_page; }
    // OK: the values into the page's fields; false (the dialog stays) when one is refused.
    bool OnOK();
    void accept() override;

private:
    COptionsPage* m_page;
};

} // namespace ospreon::options
