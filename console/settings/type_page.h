#pragma once
// TypePage: the first tab of the settings window, the settings of the monitor's
// type. The settings window loads it from the record, asks it for the text of
// "Monitor_Parameter" (what the list's second column shows) and has it write the
// rest of its keys.

#include <optional>

#include "console/settings/record_text.h"
#include "console/ui/property_page.h"
#include "interfaces/user.h"

namespace ospreon::settings {

class TypePage : public ui::PropertyPage
{
    Q_OBJECT

public:
    using ui::PropertyPage::PropertyPage;

    // Fills the fields from `record`; false when a read that stops the load
    // failed (the fields read so far keep their new values).
    virtual bool LoadFromRecord(IUser* record) = 0;
    // The text of "Monitor_Parameter" the page shows; nullopt for a page without it.
    virtual std::optional<QString> parameter() const = 0;
    // Writes the page's keys into `record`: every key but "Monitor_Parameter",
    // unless the page writes that too (`writesParameter`).
    virtual void SaveToRecord(IUser* record, RecordFaults& faults) = 0;
    virtual bool writesParameter() const { return false; }
};

// A type page whose fields are one settings struct with load() and save().
template <class Settings> class SettingsTypePage : public TypePage
{
public:
    using TypePage::TypePage;

    Settings& fields() { return m_fields; }
    bool LoadFromRecord(IUser* record) override { return m_fields.load(record); }
    void SaveToRecord(IUser* record, RecordFaults& faults) override
    {
        m_fields.save(record, faults);
    }

protected:
    Settings m_fields;
};

} // namespace ospreon::settings
