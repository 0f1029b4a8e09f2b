#pragma once
// How a monitor raises the alarm, as the Notification page edits it: by e-mail
// (server, recipient, subject) or by pager or phone (up to three call numbers with
// a short message each), and the alarm sound. Stored in four keys of the record:
//
//   "Monitor_Voice"        the sound file
//   "Monitor_Notify Mode"  "SMTP://" server ";" sender  |  "TEL://"
//   "Monitor_Notify Pager" the recipient                |  "number|message;number;..."
//   "Monitor_Notify Msg"   the subject                  |  empty

#include <array>

#include <QString>

#include "console/settings/record_text.h"
#include "interfaces/user.h"
#include "service/client/new_monitor.h"

namespace ospreon::settings {

// The sender of every alarm mail, after the ";" of the stored mode.
using client::kNotifySender;

struct PagerRow
{
    QString number;
    QString message;
    bool operator==(const PagerRow&) const = default;
};
using PagerRows = std::array<PagerRow, 3>;

struct NotifySettings
{
    enum Mode
    {
        Email = 0,
        Pager = 1
    };

    static constexpr int kMailServerLimit = 20;
    static constexpr int kSubjectLimit = 64;

    QString email;
    QString mailServer;
    QString subject;
    QString soundFile;
    PagerRows pager;
    int mode = Email;

    // Loads from `record`. False when the mode or one of its keys cannot be read;
    // the fields read so far keep their new values. A pager monitor leaves the
    // e-mail fields as they were, and an unknown mode leaves the mode too. A record
    // without a mode loads as e-mail with empty fields.
    [[nodiscard]] bool load(IUser* record);
    // Writes into `record`; stops at the first key of the mode that cannot be
    // written, with its key and reason in `faults`. A sound file that cannot be
    // written is kept in `faults` too.
    [[nodiscard]] bool save(IUser* record, RecordFaults& faults) const;

    // The stored pager list of `rows`; rows without a call number are left out.
    static QString PagerList(const PagerRows& rows);
    // The rows of a stored pager list; entries after the third overwrite the third.
    static PagerRows ParsePagerList(const QString& list);
};

} // namespace ospreon::settings
