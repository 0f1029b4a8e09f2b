// Registration beside everything else: a registration that changes nothing writes
// nothing, registering and setting up again never hides a type from another
// process, setups started together agree, a type whose module is gone can be
// unregistered, and `registry delete`.

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "tests/service/ctl/ctl_fixture.h"
#include "tests/support/raw_database.h"

namespace ospreon::test {
namespace {

namespace fs = std::filesystem;
using CtlRegistration = ServiceHomeTest;

// The class key the Testwarden module registers; its InprocServer32 default value holds the
// module's path.
constexpr char kTestwardenClass[] = "HKCR\\CLSID\\{7816BA25-2BA3-40A6-B521-E735D4A4FD16}";

TEST_F(CtlRegistration, RegisteringAndSettingUpAgainWriteNothing)
{
    RawDatabase registry(home() / "registry.db");
    RawDatabase store(home() / "wardenhost.db");
    const std::string registryVersion = registry.Scalar("PRAGMA data_version");
    const std::string storeVersion = store.Scalar("PRAGMA data_version");
    MustRun({"register", TestwardenModule().string()});
    MustRun({"setup"});
    EXPECT_EQ(registry.Scalar("PRAGMA data_version"), registryVersion);
    EXPECT_EQ(store.Scalar("PRAGMA data_version"), storeVersion);
}

TEST_F(CtlRegistration, RegisteringAgainNeverHidesTheTypeFromAnotherProcess)
{
    MustRun({"add", "Testwarden", "steady"});
    MustRun({"set", "Testwarden of steady", "Monitor_Parameter", "ok"});
    // Re-registers in the background while this thread keeps running test on a record of the same
    // type.
    auto registering = std::async(std::launch::async, [this] {
        for (int round = 0; round < 6; ++round) {
            // A module at another path changes the registration each time. The copy
            // replaces the file by a rename, as the setup does: a `test` run may have
            // the older file mapped, and rewriting it in place would pull its pages away.
            const fs::path copy = home() / ("Testwarden" + std::to_string(round % 2) + ".so");
            const fs::path written = home() / "Testwarden.so.new";
            fs::copy_file(TestwardenModule(), written, fs::copy_options::overwrite_existing);
            fs::rename(written, copy);
            if (RunCtl({"register", copy.string()}).status != 0 || RunCtl({"setup"}).status != 0)
                return false;
        }
        return true;
    });
    int runs = 0;
    std::vector<std::string> failures;
    // wait_for with a zero duration only polls, so test runs back to back until the registering
    // side is done.
    while (registering.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        const std::vector<std::string> args = {"test", "Testwarden of steady"};
        const CtlRun run = RunCtl(args);
        ++runs;
        if (run.status != 0)
            failures.push_back(Describe(args, run));
    }
    EXPECT_TRUE(registering.get()) << "a registration or setup failed";
    // At least one test run must have overlapped the re-registration for the test to mean
    // anything.
    EXPECT_GT(runs, 0);
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << runs
                                  << " runs failed; the first:\n"
                                  << (failures.empty() ? "" : failures.front());
}

TEST(CtlSetupsAtOnce, AllSucceedAndAgreeOnOneControlPassword)
{
    // Uses a TempHome of its own instead of the fixture's home, so all four setups start on the
    // same fresh home.
    TempHome home;
    std::vector<std::future<CtlRun>> setups;
    for (int i = 0; i < 4; ++i)
        setups.push_back(std::async(std::launch::async, [] { return RunCtl({"setup"}); }));
    int filled = 0;
    for (auto& setup : setups) {
        const CtlRun run = setup.get();
        EXPECT_EQ(run.status, 0) << Describe({"setup"}, run);
        // Only a setup that wrote the default values prints this line; exactly one of the four may
        // do so.
        if (run.out.find("config: set LogFile, BackupFile, ControlPass\n") != std::string::npos)
            ++filled;
    }
    EXPECT_EQ(filled, 1) << "more than one setup wrote the defaults";
    EXPECT_EQ(MustRun({"config", "get", "ControlPass"}).size(), 25u); // 24 digits and a newline
}

TEST_F(CtlRegistration, ATypeWhoseModuleIsGoneIsUnregisteredWithEveryKey)
{
    // Registers a copy from another directory, then deletes it, so the registration points at a
    // file that no longer exists.
    MustRun({"unregister", "Testwarden"});
    TempDir elsewhere;
    const fs::path copy = elsewhere.path() / "Testwarden.so";
    fs::copy_file(TestwardenModule(), copy);
    MustRun({"register", copy.string()});
    fs::remove(copy);

    RunSteps({
        {{"unregister", "Testwarden"},
         0,
         "unregistered Testwarden (" + copy.string() + " is gone; its registration was removed)\n",
         ""},
    });
    // Each key the registration created must be gone after the unregister.
    for (const std::string& key :
         {std::string(kTestwardenClass), std::string("HKCR\\Testwarden.ServiceMonitor"),
          std::string("HKCR\\Testwarden.ServiceMonitor.1"),
          std::string("HKCR\\TypeLib\\{15A5893D-EE47-4E28-A4FB-3563EC437E99}"),
          std::string("HKLM\\SOFTWARE\\Brackwater\\RELAYMOOR\\Plugin\\"
                      "{584A0822-C255-11D3-9CCC-00A0246E266E}\\Testwarden"),
          std::string("HKLM\\SOFTWARE\\Brackwater\\RELAYMOOR\\Services\\Wardenhost\\"
                      "{584A0822-C255-11D3-9CCC-00A0246E266E}\\"
                      "{7816BA25-2BA3-40A6-B521-E735D4A4FD16}")}) {
        const CtlRun query = RunCtl({"registry", "query", key});
        EXPECT_EQ(query.err, "wardenctl: no registry key \"" + key + "\"\n") << key;
    }
}

TEST_F(CtlRegistration, AModuleRegistersTheFileItselfWhateverPathLoadedIt)
{
    TempDir elsewhere;
    const fs::path copy = elsewhere.path() / "Testwarden.so";
    fs::copy_file(TestwardenModule(), copy);
    const fs::path link = elsewhere.path() / "link.so";
    // The link is registered, but the stored path must be the canonical path of the copy, with the
    // link and any symlinked directories resolved.
    fs::create_symlink(copy, link);
    MustRun({"register", link.string()});
    // The empty value name asks for the key's default value.
    EXPECT_EQ(
        MustRun({"registry", "query", std::string(kTestwardenClass) + "\\InprocServer32", ""}),
        fs::canonical(copy).string() + "\n");
}

TEST_F(CtlRegistration, RegistryDeleteRemovesAValueOrAKeyWithEverythingBelow)
{
    // Inner is created below Scratch so that deleting Scratch must also remove a subkey.
    MustRun({"registry", "set", "HKLM\\SOFTWARE\\Scratch\\Inner", "Name", "x"});
    MustRun({"registry", "set", "HKLM\\SOFTWARE\\Scratch", "Other", "y"});
    // Deleting a missing value exits 3, deleting a key takes its subkeys with it, and a root key
    // is refused with exit 2.
    RunSteps({
        {{"registry", "delete", "HKLM\\SOFTWARE\\Scratch", "Other"},
         0,
         "deleted the value \"Other\" of HKLM\\SOFTWARE\\Scratch\n",
         ""},
        {{"registry", "delete", "HKLM\\SOFTWARE\\Scratch", "Other"},
         3,
         "",
         "wardenctl: the registry key \"HKLM\\SOFTWARE\\Scratch\" has no value \"Other\"\n"},
        {{"registry", "delete", "HKLM\\SOFTWARE\\Scratch"},
         0,
         "deleted HKLM\\SOFTWARE\\Scratch\n",
         ""},
        {{"registry", "query", "HKLM\\SOFTWARE\\Scratch\\Inner"},
         3,
         "",
         "wardenctl: no registry key \"HKLM\\SOFTWARE\\Scratch\\Inner\"\n"},
        {{"registry", "delete", "HKLM"},
         2,
         "",
         "wardenctl: a root key cannot be deleted: \"HKLM\"\n"},
    });
}

} // namespace
} // namespace ospreon::test
