// Type discovery against a scripted plug-in catalogue, which reports types in the
// order a test chooses (the service lists them in name order).

#include <QString>

#include "console/core/type_discovery.h"
#include "interfaces/plugin_info.h"
#include "interfaces/plugin_list.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"
#include "tests/console/core/console_fixture.h"

namespace ospreon::test {
namespace {

using com::ComPtr;

// IDispatch answered with "not implemented": discovery calls the vtable slots.
template <class I> class NoDispatch : public I
{
public:
    // Each IDispatch method returns E_NOTIMPL, so a call made through IDispatch fails and only the
    // direct interface methods give results.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
};

// Answers get_Name with its stored name converted to a BSTR, or with E_FAIL for the marker name
// below.
class ScriptedInfo final : public com::Object<NoDispatch<IPluginInfo>>
{
public:
    explicit ScriptedInfo(std::string name) : m_name(std::move(name)) {}
    HRESULT get_Name(BSTR* name) override
    {
        // The marker makes get_Name fail, so the test can check that discovery leaves out an entry
        // whose name cannot be read, without spending an id on it.
        if (m_name == "<fails>")
            return E_FAIL;
        *name = com::Utf8ToBstr(m_name);
        return S_OK;
    }

private:
    std::string m_name;
};

// Items: a type name, or "<no info>" for an entry that does not answer IPluginInfo.
class ScriptedList final : public com::Object<NoDispatch<IPluginList>>
{
public:
    explicit ScriptedList(std::vector<std::string> names) : m_names(std::move(names)) {}
    // The count includes the marker entries, so discovery sees every scripted item and has to skip
    // the ones that give no name.
    HRESULT get_Count(LONG* count) override
    {
        *count = static_cast<LONG>(m_names.size());
        return S_OK;
    }
    HRESULT get_Item(LONG index, VARIANT* item) override
    {
        // Indexes start at 1, so index 1 gives m_names[0]. An index of 0 wraps to the largest
        // size_t once 1 is subtracted, and at() throws for it, as it does for any index past
        // Count.
        const std::string& name = m_names.at(static_cast<std::size_t>(index) - 1);
        ComPtr<IUnknown> object;
        // The "<no info>" entry hands back a list object instead of an info object, and the test
        // expects discovery to drop that entry.
        if (name == "<no info>")
            object = ComPtr<IUnknown>::Attach(static_cast<IUnknown*>(
                static_cast<IPluginList*>(com::MakeObject<ScriptedList>(m_names).detach())));
        else
            object = ComPtr<IUnknown>::Attach(static_cast<IUnknown*>(
                static_cast<IPluginInfo*>(com::MakeObject<ScriptedInfo>(name).detach())));
        // The VARIANT takes over the reference detached from object, so whoever clears the VARIANT
        // releases the item.
        VariantInit(item);
        item->vt = VT_UNKNOWN;
        item->punkVal = object.detach();
        return S_OK;
    }

private:
    std::vector<std::string> m_names;
};

class ScriptedCatalog final : public com::Object<NoDispatch<IPluginCatalog>>
{
public:
    explicit ScriptedCatalog(std::vector<std::string> names, HRESULT result = S_OK)
        : m_names(std::move(names)), m_result(result)
    {}
    // The interface id and whether a reference object came in are recorded before m_result is
    // checked, so both can be inspected even when the catalogue is set to fail.
    HRESULT Plugins(BSTR listIid, IUnknown* ref, IUnknown** list) override
    {
        receivedIid = com::BstrToUtf8(listIid);
        receivedRef = ref != nullptr;
        // On failure *list is left unset. Otherwise a fresh list over the same names is returned
        // holding one reference.
        if (FAILED(m_result))
            return m_result;
        *list = static_cast<IPluginList*>(com::MakeObject<ScriptedList>(m_names).detach());
        return S_OK;
    }
    // Set by Plugins. The test compares it with the interface id that the list is requested by.
    std::string receivedIid;
    bool receivedRef = false;

private:
    std::vector<std::string> m_names;
    // S_OK unless a test passes a failure for Plugins to return.
    HRESULT m_result;
};

// A registered IUserRef class for the reference, and COM on the test's thread.
class TypeDiscovery : public ServiceHomeTest
{
protected:
    // The base fixture is set up first. COM is then initialised on this thread for the catalogue
    // objects made in the test body, and TearDown uninitialises it.
    void SetUp() override
    {
        ServiceHomeTest::SetUp();
        (void)CoInitialize(nullptr);
    }
    void TearDown() override { CoUninitialize(); }
};

// Flattens the discovered types to pairs of id and name, so a single EXPECT_EQ checks order, ids
// and names together and prints them on failure.
std::vector<std::pair<unsigned, std::string>> Ids(const std::vector<console::DiscoveredType>& types)
{
    std::vector<std::pair<unsigned, std::string>> ids;
    for (const console::DiscoveredType& type : types)
        ids.emplace_back(type.id, type.name.toStdString());
    return ids;
}

// RAMWARDEN and pagewarden match built-in names regardless of case and keep the fixed ids 60006
// and 60002. B and A take 60008 and 60009 in catalogue order. The "<no info>" and "<fails>"
// entries are dropped without using an id.
TEST_F(TypeDiscovery, MapsBuiltInNamesWithoutCaseAndCountsFurtherTypesFrom60008)
{
    ComPtr<ScriptedCatalog> catalog = com::MakeObject<ScriptedCatalog>(
        std::vector<std::string>{"RAMWARDEN", "B", "<no info>", "<fails>", "A", "pagewarden"});
    std::map<unsigned, QString> names;
    std::optional<std::vector<console::DiscoveredType>> types =
        console::DiscoverTypes(catalog.get(), names);
    ASSERT_TRUE(types);
    // The result keeps the catalogue's order; it is not sorted by id.
    const std::vector<std::pair<unsigned, std::string>> expected{
        {60006, "RAMWARDEN"}, {60008, "B"}, {60009, "A"}, {60002, "pagewarden"}};
    EXPECT_EQ(Ids(*types), expected);
    // A built-in name brings its own image, 6 for RAMWARDEN and 1 for pagewarden, matching the
    // BuiltInTable cases.
    EXPECT_EQ((*types)[0].image, 6);
    EXPECT_EQ((*types)[3].image, 1);
    // The names map gets entries for RAMWARDEN, B and A, but none for pagewarden's 60002.
    const std::map<unsigned, QString> kept{{60006, "RAMWARDEN"}, {60008, "B"}, {60009, "A"}};
    EXPECT_EQ(names, kept);
    // The list is requested by this interface id, passed as a BSTR, together with a non-null
    // reference object.
    EXPECT_EQ(catalog->receivedIid, "{1B2D03AA-C28B-11D3-9CCC-00A0246E266E}");
    EXPECT_TRUE(catalog->receivedRef);

    // A second discovery hands out the ids afresh, and the names with them: the
    // item a create command came from names the type created.
    ComPtr<ScriptedCatalog> later =
        com::MakeObject<ScriptedCatalog>(std::vector<std::string>{"ramwarden", "C", "A"});
    // The same map is passed again. Counting restarts at 60008, so C takes the id B had. Each
    // reused id gets its new name, including the lowercase ramwarden at 60006.
    types = console::DiscoverTypes(later.get(), names);
    ASSERT_TRUE(types);
    const std::vector<std::pair<unsigned, std::string>> again{
        {60006, "ramwarden"}, {60008, "C"}, {60009, "A"}};
    EXPECT_EQ(Ids(*types), again);
    const std::map<unsigned, QString> renamed{{60006, "ramwarden"}, {60008, "C"}, {60009, "A"}};
    EXPECT_EQ(names, renamed);
}

// When Plugins fails, discovery returns an empty optional and does not touch the names map.
TEST_F(TypeDiscovery, AFailingCatalogueGivesNothing)
{
    ComPtr<ScriptedCatalog> catalog =
        com::MakeObject<ScriptedCatalog>(std::vector<std::string>{"A"}, E_FAIL);
    std::map<unsigned, QString> names;
    EXPECT_FALSE(console::DiscoverTypes(catalog.get(), names));
    EXPECT_TRUE(names.empty());
}

TEST(TypeNames, BuiltInTable)
{
    // MAILBOXWARDEN and relaywarden check that case is ignored. Images are not unique: five names
    // share image 6.
    const struct
    {
        const char* name;
        unsigned id;
        int image;
    } cases[] = {
        {"Pagewarden", 60002, 1},   {"MAILBOXWARDEN", 60000, 5}, {"relaywarden", 60001, 3},
        {"Daemonwarden", 60003, 6}, {"Loadwarden", 60005, 6},    {"Volumewarden", 60004, 6},
        {"Ramwarden", 60006, 6},    {"Ramwarden2", 60008, 6},
    };
    for (const auto& c : cases) {
        // The counter is reset to 60007 before each case, so every name maps from the same start.
        // Ramwarden2 is expected at 60008, one past that start, with image 6.
        unsigned counter = 60007;
        console::DiscoveredType type = console::MapTypeName(QString::fromLatin1(c.name), counter);
        EXPECT_EQ(type.id, c.id) << c.name;
        EXPECT_EQ(type.image, c.image) << c.name;
    }
}

} // namespace
} // namespace ospreon::test
