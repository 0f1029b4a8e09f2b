// Pagewarden: one fetch of the monitored page, judged by the success flag on the
// bytes the console's "Check" button uses; a status of 400 or above fails.

#include <string>
#include <vector>

#include "interfaces/guids.h"
#include "plugins/pagewarden/pagewarden_check.h"
#include "tests/plugins/checks/check_support.h"
#include "tests/support/http_stub.h"
#include "tests/support/loopback_socket.h"

namespace ospreon::test {
namespace {

using pagewarden::PagewardenCheck;

constexpr const char* kDeclaredKeys[][2] = {
    {"Monitor_Parameter", ""}, {"MonitorExt_SuccessFlag", "STR:"},
    {"ProxyServer", ""},       {"ProxyUserName", ""},
    {"ProxyPassword", ""},     {"AuthUserName", ""},
    {"AuthPassword", ""},      {"Monitor_Timeout (s)", "20"},
    {"Monitor_Voice", ""},
};

TEST(PagewardenModule, RegistersIsCreatedByProgIdAndDeclaresWhatTheRecordLacks)
{
    ModuleCase module{"Pagewarden", CLSID_PagewardenMonitor, {}, {}, {}};
    for (const auto& [key, value] : kDeclaredKeys) {
        module.declarations.push_back(std::string("get_InfoVal(") + key + ")");
        module.declarations.push_back(std::string("put_InfoName(8,") + key + ")");
        module.declarations.push_back(std::string("put_InfoVal(") + key + "," + value + ")");
        module.keys.push_back(key);
    }
    module.probe = [](IServiceMonitor* monitor, const std::filesystem::path& logFile) {
        auto record = FakeUser::Create("Pagewarden of probe", "Pagewarden");
        record->Set("Monitor_Parameter", "no-scheme.example/index.html");
        EXPECT_EQ(monitor->Monitor(record.get()), E_FAIL);
        EXPECT_EQ(ReadLogLines(logFile),
                  LinesOf({"Page no-scheme.example/index.html expected to be read, fetch failed: "
                           " Parse URL Error\n"}));
    };
    ExpectRegisteredModuleDeclaresOnce(module);
}

class PagewardenTest : public CheckTest
{
protected:
    HRESULT Check(const std::string& flag)
    {
        user->Set("Monitor_Parameter", server.BaseUrl() + "/page");
        user->Set("MonitorExt_SuccessFlag", flag);
        return PagewardenCheck().Monitor(user.get());
    }

    HttpStub server;
};

TEST_F(PagewardenTest, EachFlagFormPassesOnItsValueAndLogsExpectedAndFound)
{
    // A zero byte ends the text of its 50-byte piece: the size counts it, the sum
    // and the text search see only the text.
    std::string page = "<html>hello world</html>";
    page += std::string(1, '\0') + "hidden";
    server.SetResponse(HttpResponse{200, page, {}});
    const std::string url = server.BaseUrl() + "/page";
    const std::string text = "<html>hello world</html>";
    const std::uint32_t sum = pagewarden::ByteSum(text);
    const std::string size = std::to_string(page.size());
    struct Case
    {
        std::string flag;
        HRESULT hr;
        std::string line; // empty: none
    };
    const Case cases[] = {
        {"SIZE:" + size, S_OK, ""},
        {"SIZE:" + std::to_string(text.size()), E_FAIL,
         "Page " + url + " size is " + size + " bytes, expected " + std::to_string(text.size()) +
             " bytes\n"},
        {"SUM:" + std::to_string(sum), S_OK, ""},
        {"SUM:294", E_FAIL,
         "Page " + url + " byte sum is " + std::to_string(sum) + ", expected 294\n"},
        {"STR:hello world", S_OK, ""},
        {"STR:", S_OK, ""},
        {"STR:hidden", E_FAIL,
         "Page " + url + " does not contain \"hidden\" (" + size + " bytes read)\n"},
        {"WHATEVER", E_FAIL,
         "Page " + url + ": success flag \"WHATEVER\" is not SIZE:n, SUM:n or STR:text\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        std::filesystem::remove(logFile);
        EXPECT_EQ(Check(c.flag), c.hr);
        EXPECT_EQ(LogLines(), c.line.empty() ? LinesOf({}) : LinesOf({c.line}));
    }
}

TEST_F(PagewardenTest, AnErrorStatusFailsWhateverTheFlag)
{
    server.SetResponse(HttpResponse{500, "oops", {}});
    EXPECT_EQ(Check("STR:"), E_FAIL);
    EXPECT_EQ(LogLines(), LinesOf({"Page " + server.BaseUrl() +
                                   "/page answered with HTTP status 500, expected a status below "
                                   "400\n"}));
}

TEST_F(PagewardenTest, AFailedFetchLogsItsReasonAndNoCredentials)
{
    const std::string port = std::to_string(UnusedLoopbackPort());
    user->Set("Monitor_Parameter", "http://admin:s3cret@127.0.0.1:" + port + "/private");
    user->Set("AuthPassword", "hunter2");
    user->Set("ProxyPassword", "pr0xy");
    EXPECT_EQ(PagewardenCheck().Monitor(user.get()), E_FAIL);
    EXPECT_EQ(LogLines(),
              LinesOf({"Page http://127.0.0.1:" + port +
                       "/private expected to be read, fetch failed: HttpSendRequest function "
                       "error,code=0x7\n"}));
}

TEST(PagewardenBudget, StaysALittleUnderTheMonitorTimeout)
{
    const std::pair<long long, unsigned> cases[] = {{0, 18000}, {-5, 18000}, {20, 18000},
                                                    {5, 4500},  {60, 58000}, {1, 900}};
    for (const auto& [seconds, budget] : cases)
        EXPECT_EQ(pagewarden::FetchBudgetMs(seconds), budget) << seconds;
}

} // namespace
} // namespace ospreon::test
