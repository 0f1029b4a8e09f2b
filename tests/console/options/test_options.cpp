// The console's options as data and in their dialog: the profile's proxy with the
// defaults of each reader, the service's log and backup file names, and what the
// dialog refuses.

#include <filesystem>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>

#include "console/options/options_dialog.h"
#include "console/options/proxy_options.h"
#include "console/options/service_file_options.h"
#include "tests/support/qt_print.h"
#include "tests/support/recording_prompter.h"

namespace ospreon::test {
namespace {

using options::ProxyOptions;
using options::ProxyReader;
using options::ServiceFileOptions;

// A profile of the test's own.
class Profile : public ::testing::Test
{
protected:
    // Gives each test a settings store of its own. The organisation and application names decide
    // which file a default QSettings opens, and the native user-scope path is pointed into a
    // temporary folder that goes away with the fixture.
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Brackwater"));
        QCoreApplication::setApplicationName(QStringLiteral("Ospreon"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.path());
    }
    QTemporaryDir m_folder;
};

// With an empty profile only the defaults differ between readers. byProxy, user and url() come out
// the same for all three, and url() stays empty even for Monitors, which has a server and port,
// while byProxy is off.
TEST_F(Profile, EachReaderHasItsOwnDefaults)
{
    struct Case
    {
        ProxyReader reader;
        const char* server;
        const char* port;
    };
    const Case cases[] = {
        {ProxyReader::Dialog, "", "0"},
        {ProxyReader::Monitors, "localhost", "8080"},
        {ProxyReader::UrlCheck, "", "8080"},
    };
    for (const Case& c : cases) {
        const ProxyOptions read = ProxyOptions::Read(c.reader);
        EXPECT_FALSE(read.byProxy);
        EXPECT_EQ(read.server, c.server);
        EXPECT_EQ(read.port, c.port);
        EXPECT_EQ(read.user, "");
        EXPECT_EQ(read.url(), "");
    }
}

TEST_F(Profile, WrittenValuesAreReadBackAndTheFileIsTheOwnersOnly)
{
    // The fields are, in order, byProxy, server, port, user and password. When read back, url() is
    // built from server and port alone; the user does not appear in it.
    ProxyOptions proxy{true, QStringLiteral("gate"), QStringLiteral("3128"),
                       QStringLiteral("corp\\ann"), QStringLiteral("secret")};
    proxy.Write();
    // Whichever reader reads the profile, the written values replace that reader's defaults.
    for (ProxyReader reader : {ProxyReader::Dialog, ProxyReader::Monitors, ProxyReader::UrlCheck}) {
        const ProxyOptions read = ProxyOptions::Read(reader);
        EXPECT_EQ(read.url(), "http://gate:3128");
        EXPECT_EQ(read.password, "secret");
    }
    QSettings profile;
    // The flag is stored as the text "1" and is read here through a plain QSettings on the same
    // profile.
    EXPECT_EQ(profile.value(QStringLiteral("proxy/byproxy")).toString(), "1");
    namespace fs = std::filesystem;
    const fs::path file = profile.fileName().toStdString();
    // The file holding the password is expected to be readable and writable by its owner only, and
    // its folder to be owner_all, as std::filesystem reports POSIX permission bits.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::perms::owner_all);
}

// FromConfig takes the stored log name and the backup name. A %d%m%y pattern gives logPeriod 1 and
// %m%y gives 2. With no pattern there is no period and LogFile() writes %w. A bare name gives an
// empty folder, which LogFile() joins as "/Wardenhost%w.log".
TEST(ServiceFileOptions, LogFileNamesAndBackupNames)
{
    struct Case
    {
        const char* stored;
        const char* folder;
        std::optional<int> period;
        const char* stores; // with the period unchanged
    };
    const Case cases[] = {
        {"/logs/Wardenhost%m%y.log", "/logs", 2, "/logs/Wardenhost%m%y.log"},
        {"/logs/Wardenhost%d%m%y.log", "/logs", 1, "/logs/Wardenhost%d%m%y.log"},
        {"/logs/Wardenhost.log", "/logs", std::nullopt, "/logs/Wardenhost%w.log"},
        {"Wardenhost.log", "", std::nullopt, "/Wardenhost%w.log"},
    };
    for (const Case& c : cases) {
        const ServiceFileOptions files =
            ServiceFileOptions::FromConfig(QString::fromLatin1(c.stored), QString());
        EXPECT_EQ(files.logFolder, c.folder) << c.stored;
        EXPECT_EQ(files.logPeriod, c.period) << c.stored;
        EXPECT_EQ(files.LogFile(), c.stores) << c.stored;
    }
    // Setting period 3 makes LogFile() write the %w pattern in place of the stored %m%y.
    ServiceFileOptions weekly = ServiceFileOptions::FromConfig("/logs/Wardenhost%m%y.log", "");
    weekly.logPeriod = 3;
    EXPECT_EQ(weekly.LogFile(), "/logs/Wardenhost%w.log");
    // ".Mnt" is added only when the file name itself has no extension. The dot in the folder "b.d"
    // does not count, and monitors.json is kept as it is.
    EXPECT_EQ(options::BackupFileName("/b/monitors"), "/b/monitors.Mnt");
    EXPECT_EQ(options::BackupFileName("/b.d/monitors.json"), "/b.d/monitors.json");
    EXPECT_EQ(options::BackupFileName("/b.d/monitors"), "/b.d/monitors.Mnt");
}

// The dialog opens on the stored log name. Period 2 is checked for the %m%y pattern, the folder is
// shown without the file name, and the port shows the Dialog reader's default "0" from the empty
// profile.
TEST_F(Profile, TheDialogShowsThePeriodAndStaysOpenWithoutAPort)
{
    RecordingPrompter prompter;
    options::COptionsDlg dialog(
        ServiceFileOptions::FromConfig("/logs/Wardenhost%m%y.log", "/b/backup.Mnt"));
    options::COptionsPage& page = dialog.page();
    EXPECT_TRUE(page.periodButton(2)->isChecked());
    EXPECT_EQ(page.logFolderEdit()->text(), "/logs");
    EXPECT_EQ(page.portEdit()->text(), "0");

    // An empty port is refused: OnOK returns false, so the dialog stays open, and exactly one
    // message goes through the prompter.
    page.portEdit()->clear();
    EXPECT_FALSE(dialog.OnOK());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Please enter an integer.");

    page.portEdit()->setText(QStringLiteral("3128"));
    page.periodButton(3)->click();
    // OnBrowseBackup takes the next queued file answer. The chosen /b/monitors is stored as
    // /b/monitors.Mnt once OK accepts.
    prompter.fileAnswers.push_back(QStringLiteral("/b/monitors"));
    page.OnBrowseBackup();
    // A successful OnOK copies the controls into page.proxy and page.files, including period 3
    // picked by its button.
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_EQ(page.proxy.port, "3128");
    EXPECT_EQ(page.files.logPeriod, 3);
    EXPECT_EQ(page.files.backupFile, "/b/monitors.Mnt");
}

} // namespace
} // namespace ospreon::test
