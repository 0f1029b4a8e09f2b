#pragma once
// CCreateWizard: the three steps of creating a monitor (the type's first page, the
// Notification page, the Advanced page) in one modal wizard, and what the new
// record gets from them.

#include <memory>

#include <QString>
#include <QStringList>

#include "interfaces/user.h"
#include "service/client/new_monitor.h"

class QWidget;
class QWizard;

namespace ospreon::settings {
class CUdfPage_Advance;
class CUdfPage_Notify;
} // namespace ospreon::settings

namespace ospreon::creation {

class CreationHost;
class CreationPage;

enum class CreationKind
{
    Pop3,
    Smtp,
    Web,
    Disk,
    Plugin
};

class CCreateWizard
{
public:
    // `pluginType` names the type of a Plugin wizard.
    CCreateWizard(CreationKind kind, const QString& pluginType, CreationHost& host,
                  QWidget* parent = nullptr);
    ~CCreateWizard();
    CCreateWizard(const CCreateWizard&) = delete;
    CCreateWizard& operator=(const CCreateWizard&) = delete;

    // The Advanced page's interval, time-out, failures, repeats and log file.
    void prepare(const client::NewMonitorSettings& settings);
    // Runs the wizard; true when the user finished it.
    bool exec();

    QWizard* wizard() const;
    CreationPage* firstPage() const { return m_first; }
    settings::CUdfPage_Notify* notifyPage() const { return m_notify; }
    settings::CUdfPage_Advance* advancePage() const { return m_advance; }

    // "Pagewarden of " + the monitor name typed.
    QString recordName() const;
    // The type's values for the new record.
    client::RecordValues typeValues() const;
    // Writes the Notification and then the Advanced page into the new record;
    // every put that fails is reported to the user in one message.
    void saveSettings(IUser* record);
    // The interval advice on what was written: true when the user wants to change
    // the interval now.
    bool adviseInterval(const QStringList& intervals, int shown);

private:
    std::unique_ptr<QWizard> m_wizard;
    CreationPage* m_first = nullptr;
    settings::CUdfPage_Notify* m_notify = nullptr;
    settings::CUdfPage_Advance* m_advance = nullptr;
};

} // namespace ospreon::creation
