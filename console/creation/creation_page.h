#pragma once
// CreationPage: the first page of the creation wizard, the monitor's name and its
// type's own settings. A page that tests the name refuses one already in the list
// (letter case ignored) on Next; a page with "Copy Settings From ..." fills its
// fields, and the Notification and Advanced pages, from a monitor of its type.

#include <QString>

#include "console/ui/property_page.h"
#include "interfaces/user.h"
#include "service/client/new_monitor.h"

class QLayout;
class QLineEdit;
class QPushButton;

namespace ospreon::settings {
class CUdfPage_Advance;
class CUdfPage_Notify;
} // namespace ospreon::settings

namespace ospreon::creation {

class CreationHost;

class CreationPage : public ui::PropertyPage
{
    Q_OBJECT

public:
    // `type` is the record name's type ("Pagewarden"); `nameLimit` the longest name.
    CreationPage(const QString& caption, const QString& type, int nameLimit, CreationHost& host,
                 QWidget* parent = nullptr);

    QString type() const { return m_type; }
    QString monitorName() const { return m_name; }
    // "Pagewarden of " + the monitor name.
    QString recordName() const;
    // The type's own values for the new record, in the order they are written.
    virtual client::RecordValues typeValues() const = 0;

    // The pages that copying loads too.
    void setSettingsPages(settings::CUdfPage_Notify* notify, settings::CUdfPage_Advance* advance);

    QLineEdit* nameEdit() const { return m_nameEdit; }
    // Null on a page without one.
    QPushButton* copyButton() const { return m_copy; }

    // Next is the page's only button: it is the first step.
    void OnSetActive() override;
    bool OnKillActive() override;
    // "Copy Settings From ...": the monitor chosen in CCopySettingsDlg, when there is
    // one, gives its type's fields (copyFrom) and its notification and advanced
    // settings; the monitor name is never copied.
    void OnCopySettings();

protected:
    // The name test on Next: `message` when the record name is in the list; an
    // empty message tests nothing.
    void setDuplicateMessage(const QString& message) { m_duplicateMessage = message; }
    // The page's layout: `fields` at the top, then "Copy Settings From ..." at the
    // bottom right.
    void layOutWithCopyButton(QLayout* fields);
    // The page's test after the name's; false keeps the wizard on the page.
    virtual bool checkInput() { return true; }
    // Takes the type's fields from `record` and shows them.
    virtual void copyFrom(IUser* record) { (void)record; }
    void exchangeName(ui::DataExchange& dx);
    CreationHost& host() const { return m_host; }

private:
    QString m_type;
    int m_nameLimit;
    CreationHost& m_host;
    QString m_name;
    QString m_duplicateMessage;
    QLineEdit* m_nameEdit;
    QPushButton* m_copy = nullptr;
    settings::CUdfPage_Notify* m_notify = nullptr;
    settings::CUdfPage_Advance* m_advance = nullptr;
};

} // namespace ospreon::creation
