/*
 * Shared helpers for the wardenctl tests. RunSteps drives a script of runs through RunCtl, expands
 * "{home}" and "{build}" in the expected text, and stops at the first mismatch. MustRun is the
 * one-run shortcut that demands exit status 0. The file helpers read back what runs wrote, and
 * DamageStore corrupts the SQLite store of a prepared home in one of three ways.
 * ServiceHomeTest::SetUp runs setup and then registers the test plug-in, so every fixture test
 * starts with a store that lists Testwarden.
 */
#include "tests/service/ctl/ctl_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "service/store/database.h"

namespace ospreon::test {

namespace {

// Each search resumes after the inserted value, so a value that contains its own placeholder is
// not expanded again and the loop ends. With OSPREON_HOME=/tmp/h, "{home}/x" becomes "/tmp/h/x".
std::string Expand(std::string text)
{
    // An unset OSPREON_HOME expands "{home}" to an empty string instead of failing.
    const char* home = std::getenv("OSPREON_HOME");
    const std::pair<std::string, std::string> names[] = {
        {"{home}", home ? home : ""},
        {"{build}", BuildDir().string()},
    };
    for (const auto& [name, value] : names) {
        for (std::size_t at = text.find(name); at != std::string::npos;
             at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    }
    return text;
}

} // namespace

void RunSteps(const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        const CtlRun run = RunCtl(step.args);
        const std::string out = Expand(step.out);
        const std::string err = Expand(step.err);
        // rfind at position 0 is a starts-with test. For example, "wardenctl: x: *" accepts any
        // stderr beginning with "wardenctl: x: ". An empty expected err must match an empty stderr
        // exactly.
        const bool errMatches = !err.empty() && err.back() == '*'
                                    ? run.err.rfind(err.substr(0, err.size() - 1), 0) == 0
                                    : run.err == err;
        EXPECT_EQ(run.status, step.status) << Describe(step.args, run);
        EXPECT_EQ(run.out, out) << Describe(step.args, run);
        EXPECT_TRUE(errMatches) << "expected stderr: " << err << "\n" << Describe(step.args, run);
        // Later steps depend on the state this one should have left, so going on after a mismatch
        // would only add follow-on failures.
        if (run.status != step.status || run.out != out || !errMatches)
            return;
    }
}

std::string MustRun(const std::vector<std::string>& args)
{
    const CtlRun run = RunCtl(args);
    EXPECT_EQ(run.status, 0) << Describe(args, run);
    return run.out;
}

std::filesystem::path TestwardenModule()
{
    return BuildDir() / "testmodules" / "Testwarden.so";
}

int CountLinesEqualTo(const std::filesystem::path& file, const std::string& line)
{
    std::ifstream in(file);
    int count = 0;
    // The bool adds 0 or 1. A file that cannot be opened is a failed stream and gives 0.
    for (std::string read; std::getline(in, read);)
        count += read == line;
    return count;
}

std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // Binary mode keeps line endings as written, and an unreadable file yields an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void DamageStore(const std::filesystem::path& home, StoreDamage damage)
{
    const std::filesystem::path file = home / "wardenhost.db";
    if (damage == StoreDamage::kNoParameterTable) {
        Result<std::shared_ptr<store::Database>> db = store::Open(file);
        ASSERT_TRUE(db.ok()) << db.error().message;
        // Dropping params leaves a valid database that still holds records, so later commands fail
        // inside SQLite on the missing table, not at open.
        Result<void> dropped = (*db)->Execute("DROP TABLE params");
        ASSERT_TRUE(dropped.ok()) << dropped.error().message;
        return;
    }
    // No write-ahead log either, which could still hold the first page.
    for (const char* suffix : {"-wal", "-shm"})
        std::filesystem::remove(file.string() + suffix);
    if (damage == StoreDamage::kGarbage) {
        // The whole file, header included, becomes 8192 bytes of 'x', so SQLite no longer
        // recognises it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
        return;
    }
    // The page size is the big-endian 16-bit number at offset 16 of the header.
    std::fstream store(file, std::ios::binary | std::ios::in | std::ios::out);
    unsigned char size[2] = {};
    store.seekg(16);
    store.read(reinterpret_cast<char*>(size), 2);
    // For example, the bytes 0x10 0x00 give 4096.
    const std::size_t pageSize = size[0] << 8 | size[1];
    const std::size_t fileSize = std::filesystem::file_size(file);
    // A read that failed leaves size at zero; this stops the test instead of overwriting from
    // offset 0.
    ASSERT_GE(pageSize, 512u);
    ASSERT_GT(fileSize, pageSize) << "the store has no page after the first";
    // Everything from the second page to the end becomes 'x' and the length is kept. With a
    // 4096-byte page and a 12288-byte file, 8192 bytes are written.
    store.seekp(static_cast<std::streamoff>(pageSize));
    store << std::string(fileSize - pageSize, 'x');
}

void ServiceHomeTest::SetUp()
{
    const CtlRun setup = RunCtl({"setup"});
    // A fatal failure here skips the test body, so no test runs without a prepared store and the
    // registered plug-in.
    ASSERT_EQ(setup.status, 0) << Describe({"setup"}, setup);
    const CtlRun registered = RunCtl({"register", TestwardenModule().string()});
    ASSERT_EQ(registered.status, 0) << Describe({"register"}, registered);
}

} // namespace ospreon::test
