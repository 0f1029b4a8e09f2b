// The record a check reads: the stored record as read when the check began, its
// puts going to the live record and seen by the check's later reads.

#include <string>

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"
#include "service/daemon/record_snapshot.h"
#include "tests/support/fake_user.h"

namespace ospreon::test {
namespace {

using com::ComPtr;
using daemon::RecordSnapshot;

// The text of `key` as the snapshot gives it, or the failure.
std::string Read(IUser* record, const std::string& key)
{
    com::Bstr name(key);
    com::Variant value;
    const HRESULT hr = record->get_InfoVal(name.get(), value.put());
    if (FAILED(hr))
        return "failed " + std::to_string(static_cast<unsigned long>(hr)) +
               (value.get().vt == VT_EMPTY ? " (empty)" : " (not empty)");
    std::string text;
    (void)value.ToString(text);
    return text;
}

HRESULT Write(IUser* record, const std::string& key, const std::string& text)
{
    com::Bstr name(key);
    com::Variant value{std::string_view(text)};
    return record->put_InfoVal(name.get(), value.get());
}

TEST(RecordSnapshot, AnswersFromTheReadRecordAndWritesThroughToTheLiveOne)
{
    ComPtr<FakeUser> live = FakeUser::Create("Testwarden of kept");
    live->Set("Monitor_Parameter", "changed since the read");
    live->Set("Monitor_Result", "Error");
    ComPtr<RecordSnapshot> snapshot = com::MakeObject<RecordSnapshot>(
        ComPtr<IUser>(live.get()),
        store::RecordData{"Testwarden of kept",
                          "Testwarden",
                          {{"Monitor_Parameter", "ok"}, {"Monitor_Result", "Ok"}}});
    ASSERT_TRUE(snapshot);

    struct Case
    {
        const char* key;
        std::string expected;
    };
    const Case reads[] = {
        {"Monitor_Parameter", "ok"}, // as read when the check began
        {"Monitor_Result", "Error"}, // the daemon's latest word, from the live record
        {"Monitor_Voice",
         "failed " + std::to_string(static_cast<unsigned long>(DISP_E_UNKNOWNNAME)) + " (empty)"},
        {"monitor_parameter", // keys are compared exactly
         "failed " + std::to_string(static_cast<unsigned long>(DISP_E_UNKNOWNNAME)) + " (empty)"},
    };
    for (const Case& c : reads)
        EXPECT_EQ(Read(snapshot.get(), c.key), c.expected) << c.key;

    // A put reaches the live record and the check reads it back; a refused one
    // changes neither.
    EXPECT_EQ(Write(snapshot.get(), "Monitor_Voice", "bell"), S_OK);
    EXPECT_EQ(live->Get("Monitor_Voice"), "bell");
    EXPECT_EQ(Read(snapshot.get(), "Monitor_Voice"), "bell");
    live->FailPut("Monitor_Parameter", E_ACCESSDENIED);
    EXPECT_EQ(Write(snapshot.get(), "Monitor_Parameter", "fail"), E_ACCESSDENIED);
    EXPECT_EQ(Read(snapshot.get(), "Monitor_Parameter"), "ok");

    LONG count = 0;
    ASSERT_EQ(snapshot->get_InfoNumber(&count), S_OK);
    EXPECT_EQ(count, 3);
    com::Bstr key;
    EXPECT_EQ(snapshot->get_InfoName(2, key.put()), S_OK);
    EXPECT_EQ(key.utf8(), "Monitor_Voice");
    EXPECT_EQ(snapshot->get_InfoName(3, key.put()), DISP_E_BADINDEX);
}

} // namespace
} // namespace ospreon::test
