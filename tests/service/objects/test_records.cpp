// IUserStore and the live IUser record: Add, Open, Remove, Count and Item, and the
// record's gets and puts, each a read or a committed write of the stored record.

#include <thread>

#include "interfaces/service_errors.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "tests/service/objects/service_fixture.h"

namespace ospreon::test {
namespace {

// Tests the user store and its live record objects through the fixture's helpers, checking each
// result code and then reading back what the store holds. Store calls take refs built by Ref, and
// a successful Add or Open hands out the record through the ref's Object. Records reached by
// separate Opens or separate stores see each other's writes at once. Failed calls are checked to
// leave StoredRecords() unchanged, and a record removed meanwhile must answer every call with
// WARDEN_E_RECORDGONE. This constant is the entry list expected right after adding a Testwarden
// record: Status set to Disable first, then the keys that type declares, in that order.
const Entries kTestwardenAfterAdd = {
    {"Status", "Disable"},
    {"DisplayName", "Scripted Result"},
    {"Monitor_Parameter", "ok"},
    {"Monitor_Voice", ""},
};

using StoreRecords = ServiceTest;

// Listing order is creation order, not name order: the lowercase relaywarden name was added last
// and stays last.
TEST_F(StoreRecords, AddOpenCountAndItemFollowCreationOrder)
{
    ComPtr<IUser> added;
    // Add's optional out parameter returns the live record of the new entry; the two adds after it
    // discard theirs.
    ASSERT_EQ(Add("Pagewarden of web", &added), S_OK);
    ASSERT_EQ(Add("Testwarden of one"), S_OK);
    ASSERT_EQ(Add("relaywarden of mail"), S_OK);
    EXPECT_EQ(NameOf(added.get()), "Pagewarden of web");
    EXPECT_EQ(Count(), 3);

    // Names are found in any letter case; the type takes the catalogue's spelling.
    ComPtr<IUser> opened = OpenOrFail("RELAYWARDEN OF MAIL");
    ASSERT_TRUE(opened);
    EXPECT_EQ(NameOf(opened.get()), "relaywarden of mail");
    com::Bstr type;
    ASSERT_EQ(opened->get_ServiceType(type.put()), S_OK);
    EXPECT_EQ(type.utf8(), "Relaywarden");

    // Rebuilds the list on every call by walking Item from 1 through Count and querying each
    // dispatch pointer for IUser, so it shows the store as it is when called.
    auto names = [&] {
        std::vector<std::string> result;
        for (LONG i = 1; i <= Count(); ++i) {
            com::Variant item;
            EXPECT_EQ(store->get_Item(i, item.put()), S_OK);
            EXPECT_EQ(item.type(), VT_DISPATCH);
            ComPtr<IUser> record;
            EXPECT_EQ(item.get().pdispVal->QueryInterface(IID_IUser, record.putVoid()), S_OK);
            result.push_back(NameOf(record.get()));
        }
        return result;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"Pagewarden of web", "Testwarden of one",
                                                 "relaywarden of mail"}));
    // Item counts from 1, so with three records 0 and 4 fall just outside and -1 tests a negative
    // index; each must fail with DISP_E_BADINDEX and leave the output VARIANT empty.
    for (LONG outside : {0, 4, -1}) {
        com::Variant item;
        EXPECT_EQ(store->get_Item(outside, item.put()), DISP_E_BADINDEX) << outside;
        EXPECT_EQ(item.type(), VT_EMPTY);
    }

    // The listing follows removals and additions made after it was first read.
    ASSERT_EQ(Remove("TESTWARDEN of ONE"), S_OK);
    // The removed middle record's slot closes up and the new record goes to the end, giving
    // Pagewarden, relaywarden, Volumewarden.
    ASSERT_EQ(Add("Volumewarden of disk"), S_OK);
    EXPECT_EQ(names(), (std::vector<std::string>{"Pagewarden of web", "relaywarden of mail",
                                                 "Volumewarden of disk"}));
}

// A Testwarden record starts with Status plus its type's declared keys; a Mailboxwarden record
// gets Status alone.
TEST_F(StoreRecords, NewRecordsHoldStatusAndThePluginsDeclarations)
{
    ComPtr<IUser> plugin;
    ASSERT_EQ(Add("Testwarden of declared", &plugin), S_OK);
    EXPECT_EQ(EntriesOf(plugin.get()), kTestwardenAfterAdd);

    ComPtr<IUser> builtIn;
    ASSERT_EQ(Add("Mailboxwarden of inbox", &builtIn), S_OK);
    EXPECT_EQ(EntriesOf(builtIn.get()), (Entries{{"Status", "Disable"}}));
}

TEST_F(StoreRecords, FailedOperationsChangeNothing)
{
    ComPtr<IUser> existing;
    ASSERT_EQ(Add("Testwarden of one", &existing), S_OK);
    // Changing a value first makes the record differ from a fresh one, so a failed call that
    // rewrote it would show in the snapshot comparison.
    ASSERT_EQ(PutValue(existing.get(), "Monitor_Parameter", "fail"), S_OK);
    const std::vector<store::RecordData> before = StoredRecords();

    // One row per bad input, with the results expected from Add, Open and Remove on a ref built
    // from that name and provider.
    struct Case
    {
        const char* what;
        std::string name;
        const char* provider;
        HRESULT add, open, remove;
    };
    // A type prefix that is unknown or absent fails Add with UNKNOWNTYPE but Open and Remove with
    // NORECORD; a case variant of the existing name fails Add with NAMETAKEN yet opens; an empty
    // name fails all three with E_INVALIDARG; an unset or foreign provider fails all three with
    // WARDEN_E_PROVIDER.
    const Case cases[] = {
        {"unknown type", "Nowarden of x", kUserProvider, WARDEN_E_UNKNOWNTYPE, WARDEN_E_NORECORD,
         WARDEN_E_NORECORD},
        {"no type prefix", "Testwarden", kUserProvider, WARDEN_E_UNKNOWNTYPE, WARDEN_E_NORECORD,
         WARDEN_E_NORECORD},
        {"name taken in another case", "TESTWARDEN OF ONE", kUserProvider, WARDEN_E_NAMETAKEN, S_OK,
         S_OK},
        {"empty name", "", kUserProvider, E_INVALIDARG, E_INVALIDARG, E_INVALIDARG},
        {"provider unset", "Testwarden of two", nullptr, WARDEN_E_PROVIDER, WARDEN_E_PROVIDER,
         WARDEN_E_PROVIDER},
        {"other provider", "Testwarden of one", "{3AEC1CC3-6981-11D3-9CA3-00A0246E266E}",
         WARDEN_E_PROVIDER, WARDEN_E_PROVIDER, WARDEN_E_PROVIDER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IUserRef> ref = Ref(c.name, c.provider);
        EXPECT_EQ(store->Add(ref.get()), c.add);
        com::Variant object;
        // Object is read after the failed Add and before Open, because the successful Open in the
        // case-variant row would set it.
        EXPECT_EQ(ref->get_Object(object.put()), E_UNEXPECTED) << "a failed Add leaves no record";
        EXPECT_EQ(object.type(), VT_EMPTY);
        EXPECT_EQ(store->Open(ref.get()), c.open);
        EXPECT_EQ(StoredRecords(), before);
        // Remove is tried only where it must fail; in the case-variant row it would succeed and
        // delete the record the later rows and the count check rely on.
        if (c.remove != S_OK) {
            EXPECT_EQ(store->Remove(ref.get()), c.remove);
        }
    }
    // The record added at the start is still the only one after all the failed calls.
    EXPECT_EQ(Count(), 1);
    // A null ref is refused with E_POINTER.
    EXPECT_EQ(store->Add(nullptr), E_POINTER);
}

// Names and keys are what records and entries are found by; a control character in
// one (NUL above all, at which SQLite's case-blind comparison stops) would let two
// names match, so they are refused. Positions count characters from 0.
TEST_F(StoreRecords, NamesAndKeysWithControlCharactersAreRefused)
{
    ComPtr<IUser> existing;
    ASSERT_EQ(Add("Testwarden of one", &existing), S_OK);
    const std::vector<store::RecordData> before = StoredRecords();
    using namespace std::string_literals;
    struct Case
    {
        std::string text;
        const char* character;
        int position;
    };
    // Positions count characters, not bytes: in the third row each é is two UTF-8 bytes, yet the
    // U+001F after them is at 16, not 18; the s suffix keeps the NUL inside the first string,
    // which a plain literal would end at.
    const Case cases[] = {
        {"Testwarden of one\0two"s, "U+0000", 17},        {"Testwarden of \x1b[31m", "U+001B", 14},
        {"Testwarden of \u00e9\u00e9\x1f", "U+001F", 16}, {"Testwarden of x\x7f", "U+007F", 15},
        {"Testwarden of line\n", "U+000A", 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        const std::string at = std::string(" has a control character (") + c.character +
                               ") at position " + std::to_string(c.position);
        // Each refusal leaves a message, read back with TakeErrorText, that says whether the name
        // or the key was at fault and gives the code point and position.
        EXPECT_EQ(Add(c.text), E_INVALIDARG);
        EXPECT_EQ(com::TakeErrorText().description, "the name" + at);

        com::Bstr key(c.text);
        com::Variant value("v");
        EXPECT_EQ(existing->put_InfoVal(key.get(), value.get()), E_INVALIDARG);
        EXPECT_EQ(com::TakeErrorText().description, "the key" + at);
        // put_InfoName applies the same key rule as put_InfoVal even though index 0 names the
        // existing Status entry, so the same message is expected.
        EXPECT_EQ(existing->put_InfoName(0, key.get()), E_INVALIDARG);
        EXPECT_EQ(com::TakeErrorText().description, "the key" + at);
        EXPECT_EQ(StoredRecords(), before);
    }
    // Values hold any text.
    EXPECT_EQ(PutValue(existing.get(), "Note", "a\0b\x1b\x7f"s), S_OK);
    // The value comes back with its NUL, escape and DEL intact, so nothing is cut short on the way
    // in or out.
    EXPECT_EQ(ValueOf(existing.get(), "Note"), "a\0b\x1b\x7f"s);
}

// A record name has a limit of 1,024 bytes, so every record fits the daemon's calls.
TEST_F(StoreRecords, NamesOverTheLimitAreRefused)
{
    const std::string prefix = "Testwarden of ";
    const std::vector<store::RecordData> before = StoredRecords();
    // 1025 is one byte over the limit and 100 KiB far over; the message must report each actual
    // size.
    for (std::size_t size : {std::size_t{1025}, std::size_t{100 * 1024}}) {
        SCOPED_TRACE(size);
        // The valid type prefix leaves length as the only fault, and the padding makes the whole
        // name exactly size bytes.
        EXPECT_EQ(Add(prefix + std::string(size - prefix.size(), 'x')), E_INVALIDARG);
        EXPECT_EQ(com::TakeErrorText().description,
                  "the name is " + std::to_string(size) +
                      " bytes long; a record name holds at most 1024 bytes");
    }
    EXPECT_EQ(StoredRecords(), before);
    // A name of exactly 1024 bytes is accepted, so the limit is inclusive.
    EXPECT_EQ(Add(prefix + std::string(1024 - prefix.size(), 'x')), S_OK);
}

TEST_F(StoreRecords, LiveRecordReadsAndWritesTheStoredList)
{
    ComPtr<IUser> record;
    ASSERT_EQ(Add("Pagewarden of live", &record), S_OK);
    // A second, separately opened view of the same stored record, found regardless of letter case.
    ComPtr<IUser> other = OpenOrFail("pagewarden of LIVE");

    // A key the record lacks: the get fails and leaves the output empty.
    com::Bstr missing("Monitor_LogFile");
    com::Variant out;
    EXPECT_EQ(record->get_InfoVal(missing.get(), out.put()), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(out.type(), VT_EMPTY);
    HRESULT hr = S_OK;
    EXPECT_EQ(ValueOf(record.get(), "status", &hr), std::nullopt) << "keys compare exactly";
    EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);

    // Puts through one view are read by the other at once.
    ASSERT_EQ(PutValue(record.get(), "Monitor_Parameter", "http://example.test/"), S_OK);
    ASSERT_EQ(PutValue(other.get(), "Status", "Enable"), S_OK);
    EXPECT_EQ(ValueOf(other.get(), "Monitor_Parameter"), "http://example.test/");
    // Entries keep insertion order: Status from creation, then the new Monitor_Parameter; putting
    // Status changed its value in place without moving it.
    EXPECT_EQ(EntriesOf(record.get()),
              (Entries{{"Status", "Enable"}, {"Monitor_Parameter", "http://example.test/"}}));

    // InfoName put appends a missing key with an empty value and leaves an existing
    // one in its place, whatever the index.
    com::Bstr declared("DisplayName"), status("Status");
    EXPECT_EQ(record->put_InfoName(8, declared.get()), S_OK);
    EXPECT_EQ(record->put_InfoName(0, status.get()), S_OK);
    EXPECT_EQ(record->put_InfoName(8, declared.get()), S_OK);
    EXPECT_EQ(EntriesOf(other.get()), (Entries{{"Status", "Enable"},
                                               {"Monitor_Parameter", "http://example.test/"},
                                               {"DisplayName", ""}}));

    // UserInfo by zero-based position.
    com::Variant label("URL");
    // Position 2 is the third entry, the DisplayName appended by put_InfoName above.
    EXPECT_EQ(record->put_UserInfo(2, label.get()), S_OK);
    EXPECT_EQ(ValueOf(other.get(), "DisplayName"), "URL");
    // With three entries the valid positions are 0 to 2; 3 is one past the end.
    for (LONG outside : {3, -1}) {
        com::Bstr key;
        com::Variant value;
        EXPECT_EQ(record->get_InfoName(outside, key.put()), DISP_E_BADINDEX);
        EXPECT_EQ(record->get_UserInfo(outside, value.put()), DISP_E_BADINDEX);
        EXPECT_EQ(value.type(), VT_EMPTY);
        EXPECT_EQ(record->put_UserInfo(outside, label.get()), DISP_E_BADINDEX);
    }
    // None of the refused puts added an entry.
    EXPECT_EQ(EntriesOf(record.get()).size(), 3u);

    com::Bstr rename("Pagewarden of renamed");
    // Renaming, setting the entry count and replacing UserFunc are refused on a live record.
    EXPECT_EQ(record->put_UserName(rename.get()), E_NOTIMPL);
    EXPECT_EQ(record->put_InfoNumber(1), E_NOTIMPL);
    EXPECT_EQ(record->put_UserFunc(nullptr), E_NOTIMPL);
}

TEST_F(StoreRecords, ValuesOfOtherTypesAreStoredAsText)
{
    ComPtr<IUser> record;
    ASSERT_EQ(Add("Pagewarden of typed", &record), S_OK);
    struct Case
    {
        const char* key;
        VARIANT value;
        HRESULT hr;
        const char* stored; // null: the key stays missing
    };
    // Zero-initialised so only vt and one union member are set; none of these types own memory, so
    // nothing needs clearing.
    VARIANT number{}, truth{}, real{}, empty{}, null{};
    number.vt = VT_I4, number.lVal = 90;
    truth.vt = VT_BOOL, truth.boolVal = VARIANT_TRUE;
    real.vt = VT_R8, real.dblVal = 2.5;
    empty.vt = VT_EMPTY;
    null.vt = VT_NULL;
    // VARIANT_TRUE is -1 and is stored as "-1"; VT_EMPTY stores an empty string; VT_NULL is
    // refused with DISP_E_TYPEMISMATCH and the key is never created.
    const Case cases[] = {
        {"Ext_Maximum Usuage Percentage", number, S_OK, "90"},
        {"Flag", truth, S_OK, "-1"},
        {"Real", real, S_OK, "2.5"},
        {"Empty", empty, S_OK, ""},
        {"Null", null, DISP_E_TYPEMISMATCH, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        com::Bstr key(c.key);
        EXPECT_EQ(record->put_InfoVal(key.get(), c.value), c.hr);
        const std::optional<std::string> expected =
            c.stored ? std::optional<std::string>(c.stored) : std::nullopt;
        EXPECT_EQ(ValueOf(record.get(), c.key), expected);
    }
}

TEST_F(StoreRecords, RecordRemovedMeanwhileFailsEveryCallAndIsNotRecreated)
{
    ComPtr<IUser> record;
    ASSERT_EQ(Add("Testwarden of doomed", &record), S_OK);
    // Removal matches the name in any case; the second removal then finds nothing.
    ASSERT_EQ(Remove("testwarden OF doomed"), S_OK);
    EXPECT_EQ(Remove("Testwarden of doomed"), WARDEN_E_NORECORD);

    com::Bstr key("Status"), text;
    com::Variant value("Enable"), out;
    LONG count = 0;
    ComPtr<IDispatch> func;
    // Every getter and setter of the stale view reports WARDEN_E_RECORDGONE rather than NORECORD.
    EXPECT_EQ(record->get_UserName(text.put()), WARDEN_E_RECORDGONE);
    EXPECT_EQ(record->get_ServiceType(text.put()), WARDEN_E_RECORDGONE);
    EXPECT_EQ(record->get_InfoNumber(&count), WARDEN_E_RECORDGONE);
    EXPECT_EQ(record->get_InfoName(0, text.put()), WARDEN_E_RECORDGONE);
    EXPECT_EQ(record->put_InfoName(8, key.get()), WARDEN_E_RECORDGONE);
    EXPECT_EQ(record->get_UserInfo(0, out.put()), WARDEN_E_RECORDGONE);
    EXPECT_EQ(record->put_UserInfo(0, value.get()), WARDEN_E_RECORDGONE);
    EXPECT_EQ(record->get_InfoVal(key.get(), out.put()), WARDEN_E_RECORDGONE);
    EXPECT_EQ(out.type(), VT_EMPTY);
    EXPECT_EQ(record->put_InfoVal(key.get(), value.get()), WARDEN_E_RECORDGONE);
    EXPECT_EQ(record->get_UserFunc(func.put()), WARDEN_E_RECORDGONE);
    // The failed put did not bring the record back.
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(StoredRecords().empty());

    // A new record of the same name is another record: the old view stays dead.
    ASSERT_EQ(Add("Testwarden of doomed"), S_OK);
    // The old view still points at the removed record's identity, so it cannot write into the new
    // record of the same name.
    EXPECT_EQ(record->put_InfoVal(key.get(), value.get()), WARDEN_E_RECORDGONE);
    // The new record holds its creation default, so the earlier put never reached it.
    EXPECT_EQ(ValueOf(OpenOrFail("Testwarden of doomed").get(), "Status"), "Disable");
}

TEST_F(StoreRecords, ThreadsWritingTheSameRecordLoseNothing)
{
    // Two threads share one live record (one connection), two others have stores
    // of their own (connections of their own).
    constexpr int kPuts = 40;
    ComPtr<IUser> shared;
    ASSERT_EQ(Add("Pagewarden of threads", &shared), S_OK);
    // Writers 0 and 1 use the shared view; writers 2 and 3 open the record through a store of
    // their own.
    auto write = [&](int writer) {
        ComPtr<IUser> record = shared;
        if (writer >= 2) {
            ComPtr<IUserStore> own = CreateObject<IUserStore>(CLSID_UserStore);
            ComPtr<IUserRef> ref = Ref("Pagewarden of threads");
            ASSERT_EQ(own->Open(ref.get()), S_OK);
            com::Variant object;
            ASSERT_EQ(ref->get_Object(object.put()), S_OK);
            record.reset();
            ASSERT_EQ(object.get().pdispVal->QueryInterface(IID_IUser, record.putVoid()), S_OK);
        }
        for (int i = 0; i < kPuts; ++i) {
            // Keys differ per writer and per put, e.g. writer 3's eighth put writes T3-7 = T3-7,
            // so a lost or crossed write shows in the final check.
            const std::string key = "T" + std::to_string(writer) + "-" + std::to_string(i);
            EXPECT_EQ(PutValue(record.get(), key, key), S_OK);
        }
    };
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 4; ++writer) {
        writers.emplace_back([&, writer] {
            // Each thread enters COM itself before touching the objects and leaves it when done.
            EXPECT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
            write(writer);
            CoUninitialize();
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    const Entries entries = EntriesOf(shared.get());
    // Status plus 4 writers times 40 puts: 161 entries.
    ASSERT_EQ(entries.size(), 1u + 4 * kPuts);
    for (const auto& [key, value] : entries) {
        if (key != "Status") {
            EXPECT_EQ(value, key);
        }
    }
}

TEST_F(StoreRecords, RecordAnswersLateBoundCalls)
{
    ComPtr<IUser> record;
    ASSERT_EQ(Add("Pagewarden of late", &record), S_OK);
    std::u16string name = u"InfoVal";
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    ASSERT_EQ(record->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, 6);
    com::Variant key("Status");
    // One positional argument, the key, and no named ones; the const_cast is needed because
    // DISPPARAMS takes a non-const array.
    DISPPARAMS params{const_cast<VARIANT*>(&key.get()), nullptr, 1, 0};
    com::Variant result;
    // A property get with the key returns that entry's value, like get_InfoVal; a new record's
    // Status is Disable.
    ASSERT_EQ(record->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &params,
                             result.put(), nullptr, nullptr),
              S_OK);
    std::string text;
    ASSERT_EQ(result.ToString(text), S_OK);
    EXPECT_EQ(text, "Disable");
}

} // namespace
} // namespace ospreon::test
