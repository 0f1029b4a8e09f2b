// The settings the Notification and Advanced pages edit, as data over a scripted
// record: their stored forms, what a load keeps, and what a save writes.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "console/settings/advanced_settings.h"
#include "console/settings/notify_settings.h"
#include "tests/support/fake_user.h"
#include "tests/support/qt_print.h"

namespace ospreon::test {
namespace {

using settings::AdvancedSettings;
using settings::NotifySettings;
using settings::PagerRows;
using settings::RecordFaults;

const std::string kSender = std::string(";") + settings::kNotifySender;

TEST(NotifySettings, PagerListsStoreAndLoadAsTheRowsShowThem)
{
    // A row is stored as number|message, or as just the number when the message is empty. A row
    // without a number is left out even if it has a message, and rows are joined by ";".
    const PagerRows rows{{{"555-0101", "disk full"}, {"", "ignored"}, {"555-0199", ""}}};
    EXPECT_EQ(NotifySettings::PagerList(rows), "555-0101|disk full;555-0199");

    struct Case
    {
        const char* stored;
        PagerRows rows;
    };
    const Case cases[] = {
        // The fourth entry overwrites the third.
        {"a|x;b;c|z;d", {{{"a", "x"}, {"b", ""}, {"d", ""}}}},
        // A "|" at the very start is part of the number.
        {"|x", {{{"|x", ""}, {}, {}}}},
        {"", {}},
    };
    // Parsing fills at most three rows, so later entries land on the last one. Empty text gives
    // three empty rows.
    for (const Case& c : cases)
        EXPECT_EQ(NotifySettings::ParsePagerList(QString::fromLatin1(c.stored)), c.rows)
            << c.stored;
}

TEST(NotifySettings, LoadsEachModeAndKeepsTheMailFieldsForAPagerMonitor)
{
    NotifySettings fields;
    auto mail = FakeUser::Create();
    mail->Set("Monitor_Voice", "/sounds/alarm.wav");
    mail->Set("Monitor_Notify Mode", "smtp://mail");
    mail->Set("Monitor_Notify Pager", "ann@example.test");
    mail->Set("Monitor_Notify Msg", "Down");
    ASSERT_TRUE(fields.load(mail.get()));
    EXPECT_EQ(fields.mode, NotifySettings::Email);
    EXPECT_EQ(fields.mailServer, "mail"); // no ";": the rest of the text
    EXPECT_EQ(fields.email, "ann@example.test");
    EXPECT_EQ(fields.soundFile, "/sounds/alarm.wav");

    // This pager record is loaded into the same fields. Email and subject keep what the mail load
    // put there, soundFile is emptied, and the pager key is parsed into rows.
    auto pager = FakeUser::Create();
    pager->Set("Monitor_Notify Mode", "TEL://");
    pager->Set("Monitor_Notify Pager", "555-0101|disk full");
    ASSERT_TRUE(fields.load(pager.get()));
    EXPECT_EQ(fields.mode, NotifySettings::Pager);
    EXPECT_EQ(fields.pager[0].message, "disk full");
    EXPECT_EQ(fields.soundFile, ""); // unreadable: empty
    EXPECT_EQ(fields.email, "ann@example.test");
    EXPECT_EQ(fields.subject, "Down");

    // A mode that cannot be read stops the load.
    auto broken = FakeUser::Create();
    // The value is set but its get fails, so the failure decides the outcome, not the stored text.
    broken->Set("Monitor_Notify Mode", "SMTP://x;y");
    broken->FailGet("Monitor_Notify Mode", E_FAIL);
    EXPECT_FALSE(fields.load(broken.get()));
}

TEST(NotifySettings, SavesTheStoredFormOfEachMode)
{
    // Default fields are in Email mode. The save writes the mode with the sender, the address
    // under the pager key and the subject under the message key.
    NotifySettings fields;
    fields.email = "ann@example.test";
    fields.subject = "Down";
    auto record = FakeUser::Create();
    RecordFaults faults;
    ASSERT_TRUE(fields.save(record.get(), faults));
    EXPECT_EQ(record->Get("Monitor_Notify Mode"), "SMTP://" + kSender);
    EXPECT_EQ(record->Get("Monitor_Notify Pager"), "ann@example.test");
    EXPECT_EQ(record->Get("Monitor_Notify Msg"), "Down");

    // In Pager mode the pager key holds the row list and the message key is written empty, so the
    // subject is not stored.
    fields.mode = NotifySettings::Pager;
    fields.pager = {{{"555-0101", ""}, {}, {}}};
    ASSERT_TRUE(fields.save(record.get(), faults));
    EXPECT_EQ(record->Get("Monitor_Notify Mode"), "TEL://");
    EXPECT_EQ(record->Get("Monitor_Notify Pager"), "555-0101");
    EXPECT_EQ(record->Get("Monitor_Notify Msg"), "");
    EXPECT_TRUE(faults.empty());

    // A put the service refuses stops the save with its key.
    record->FailPut("Monitor_Notify Pager", E_ACCESSDENIED);
    // faults was empty before this save, so the single entry comes from it, with a reason text
    // filled in.
    EXPECT_FALSE(fields.save(record.get(), faults));
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].key, "Monitor_Notify Pager");
    EXPECT_FALSE(faults[0].reason.isEmpty());
}

// StoredLogName puts the period's pattern (%d%m%y daily, %w weekly, %m%y monthly) before the first
// dot of the file name, or adds it with ".log" when there is none. It also cuts the field back to
// the name without its extension. A trailing "/" is dropped, a hidden name's leading dot is not
// treated as an extension dot, and an empty field stays empty.
TEST(LogFileName, ThePatternGoesBeforeTheFileNamesDot)
{
    struct Case
    {
        const char* field;
        int period;
        const char* stored;
        const char* fieldAfter;
    };
    const Case cases[] = {
        {"/logs/my.site.log", settings::Weekly, "/logs/my%w.site.log", "/logs/my"},
        {"/logs/", settings::Monthly, "/logs%m%y.log", "/logs"},
        {"/logs/Site", settings::Daily, "/logs/Site%d%m%y.log", "/logs/Site"},
        // A dot in a folder name is not the file name's.
        {"/home/ann/.local/share/ospreon/log/Site.log", settings::Daily,
         "/home/ann/.local/share/ospreon/log/Site%d%m%y.log",
         "/home/ann/.local/share/ospreon/log/Site"},
        {"/logs/.hidden", settings::Daily, "/logs/.hidden%d%m%y.log", "/logs/.hidden"},
        {"", settings::Daily, "", ""},
    };
    for (const Case& c : cases) {
        QString field = QString::fromLatin1(c.field);
        EXPECT_EQ(settings::StoredLogName(field, c.period), c.stored) << c.field;
        EXPECT_EQ(field, c.fieldAfter) << c.field;
    }
}

TEST(LogFileName, LoadsNamesStoredEitherWayWithTheirPeriod)
{
    struct Case
    {
        const char* stored;
        const char* field;
        std::optional<int> period;
    };
    // EditLogName reverses this: the pattern is taken out and gives the period. A stored name with
    // no pattern gives an empty field and no period, not the name itself.
    const Case cases[] = {
        {"/logs/Site%d%m%y.log", "/logs/Site.log", settings::Daily},
        {"/logs/my%w.site.log", "/logs/my.site.log", settings::Weekly},
        {"/logs%m%y.log", "/logs.log", settings::Monthly},
        // As consoles before stored it: the pattern before the path's first dot.
        {"/home/ann/%d%m%y.local/log/Site.log", "/home/ann/.local/log/Site.log", settings::Daily},
        {"/logs/Site.log", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const settings::EditedLogName edited = settings::EditLogName(QString::fromLatin1(c.stored));
        EXPECT_EQ(edited.field, c.field) << c.stored;
        EXPECT_EQ(edited.period, c.period) << c.stored;
    }
    // tm_year counts from 1900 and tm_mon from 0, so %d%m%y expands to 09, 12 and 00. tm_wday
    // would only matter for %w.
    std::tm day{};
    day.tm_year = 100;
    day.tm_mon = 11;
    day.tm_mday = 9;
    day.tm_wday = 6;
    EXPECT_EQ(settings::CurrentLogFile(QStringLiteral("/logs/Site%d%m%y.log"), day),
              "/logs/Site091200.log");
}

// A record holding what the Advanced page reads.
com::ComPtr<FakeUser> AdvancedRecord(const std::string& logFile)
{
    // Holds a value for each key the Advanced page reads. The log file name is passed in so a test
    // can point it into a real folder.
    auto record = FakeUser::Create();
    record->Set("Monitor_InterVal (s)", "60");
    record->Set("Monitor_Timeout (s)", "15");
    record->Set("Monitor_Command", "restart");
    record->Set("Monitor_LogFile", logFile);
    record->Set("Monitor_FailTimes", "3");
    record->Set("Monitor_MaxFailTimes", "5");
    record->Set("Monitor_Command_Succ", "");
    return record;
}

TEST(AdvancedSettings, RepeatsAndFloorsStoreAndLoadAsTheListAndTheServiceReadThem)
{
    // RepeatsFrom takes the maximum and the failure count: 5 and 3 give 2, and 2 and 3 also give
    // 2.
    EXPECT_EQ(AdvancedSettings::RepeatsFrom(5, 3), 2);
    EXPECT_EQ(AdvancedSettings::RepeatsFrom(2, 3), 2);

    QTemporaryDir logs;
    auto record = AdvancedRecord((logs.path() + "/Site%d%m%y.log").toStdString());
    AdvancedSettings fields;
    // load returns an optional fault, which is empty on success, and the date is used for the
    // current log file name. MaxFailTimes 5 with FailTimes 3 gives 2 repeats, and taking the
    // pattern out of the log name gives Daily.
    ASSERT_FALSE(fields.load(record.get(), std::tm{}));
    EXPECT_EQ(fields.repeats, 2);
    EXPECT_EQ(fields.logFile, logs.path() + "/Site.log");
    EXPECT_EQ(fields.period, settings::Daily);

    // Unchanged, the log file name is left alone.
    record->ClearCalls();
    // On save, a zero interval and timeout are raised to 20 and 10. MaxFailTimes comes back as 5
    // from the loaded failures and repeats.
    fields.interval = 0;
    fields.timeout = 0;
    RecordFaults faults;
    fields.save(record.get(), faults);
    EXPECT_TRUE(faults.empty());
    EXPECT_EQ(record->Get("Monitor_InterVal (s)"), "20");
    EXPECT_EQ(record->Get("Monitor_Timeout (s)"), "10");
    EXPECT_EQ(record->Get("Monitor_MaxFailTimes"), "5");
    // rfind at position 0 tests for a prefix, so this checks that no call wrote the log file,
    // whose name is unchanged.
    for (const std::string& call : record->Calls())
        EXPECT_NE(call.rfind("put_InfoVal(Monitor_LogFile", 0), 0u) << call;
}

// A failed get makes load return a fault with the key. information is false for the timeout and
// true for the log file and MaxFailTimes, as these cases expect.
TEST(AdvancedSettings, AFailedReadStopsTheLoadAndNamesTheKey)
{
    struct Case
    {
        const char* key;
        bool information;
    };
    for (const Case c : {Case{"Monitor_Timeout (s)", false}, Case{"Monitor_LogFile", true},
                         Case{"Monitor_MaxFailTimes", true}}) {
        auto record = AdvancedRecord("/logs/Site%w.log");
        record->FailGet(c.key, E_FAIL);
        AdvancedSettings fields;
        const auto fault = fields.load(record.get(), std::tm{});
        ASSERT_TRUE(fault) << c.key;
        EXPECT_EQ(fault->key, c.key);
        EXPECT_EQ(fault->information, c.information) << c.key;
    }
}

// Keys missing from the record are not failures. load succeeds and fills in interval 120, 3
// failures, 1 repeat and no command or log file, overwriting what the fields held before. The
// current log file then falls back to a name ending in /log/Testwarden.log.
TEST(AdvancedSettings, KeysTheRecordLacksLoadAsTheServiceReadsThem)
{
    // As `wardenctl add` leaves a record: no interval, counts, commands or log file.
    auto record = FakeUser::Create();
    record->Set("Monitor_Timeout (s)", "45");
    AdvancedSettings fields;
    fields.interval = 7;
    fields.commandOnError = QStringLiteral("of the monitor shown before");
    ASSERT_FALSE(fields.load(record.get(), std::tm{}));
    EXPECT_EQ(fields.interval, 120);
    EXPECT_EQ(fields.timeout, 45);
    EXPECT_EQ(fields.failures, 3);
    EXPECT_EQ(fields.repeats, 1);
    EXPECT_EQ(fields.commandOnError, "");
    EXPECT_EQ(fields.logFile, "");
    EXPECT_TRUE(fields.currentLogFile.endsWith("/log/Testwarden.log"))
        << fields.currentLogFile.toStdString();

    // A record with no mode loads as Email and clears the address left over from before.
    NotifySettings notify;
    notify.email = QStringLiteral("of the monitor shown before");
    ASSERT_TRUE(notify.load(record.get()));
    EXPECT_EQ(notify.mode, NotifySettings::Email);
    EXPECT_EQ(notify.email, "");
}

// The new log name's folder has to exist. When it is missing, the save keeps the stored name and
// reports a fault under Monitor_LogFile whose reason names the folder.
TEST(AdvancedSettings, ANewLogFolderThatIsMissingKeepsTheStoredName)
{
    QTemporaryDir logs;
    const std::string stored = (logs.path() + "/Site%d%m%y.log").toStdString();
    auto record = AdvancedRecord(stored);
    AdvancedSettings fields;
    ASSERT_FALSE(fields.load(record.get(), std::tm{}));
    fields.logFile = logs.path() + "/missing/Site.log";
    RecordFaults faults;
    fields.save(record.get(), faults);
    EXPECT_EQ(record->Get("Monitor_LogFile"), stored);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].key, "Monitor_LogFile");
    EXPECT_TRUE(faults[0].reason.contains("missing")) << faults[0].reason.toStdString();

    // A put that fails is kept with its key; the save goes on.
    record->FailPut("Monitor_Command", E_ACCESSDENIED);
    // Other.log is in the existing folder, so it is stored with the Daily pattern kept from the
    // load, even though the command put fails.
    fields.logFile = logs.path() + "/Other.log";
    faults.clear();
    fields.save(record.get(), faults);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].key, "Monitor_Command");
    EXPECT_EQ(record->Get("Monitor_LogFile"), (logs.path() + "/Other%d%m%y.log").toStdString());
}

} // namespace
} // namespace ospreon::test
