/*
 * A scriptable in-memory IUser for tests. Its entries are one vector of key and Variant pairs kept
 * in insertion order, so the index-based accessors (InfoName, UserInfo) and the name-based InfoVal
 * see the same entries at the same positions. Test-side setters fill that vector directly, while
 * the COM getters check the scripted failure maps before touching it and most COM calls append a
 * text line to m_calls. The reference count starts at one, Create hands that reference to the
 * returned pointer, and the last Release deletes the object.
 */
#include "tests/support/fake_user.h"

#include <stdexcept>

namespace ospreon::test {

using com::BstrToUtf8;
using com::Variant;

com::ComPtr<FakeUser> FakeUser::Create(const std::string& name, const std::string& type)
{
    // Attach takes over the constructor's single reference instead of adding one, so the record is
    // freed when the last ComPtr lets go.
    return com::ComPtr<FakeUser>::Attach(new FakeUser(name, type));
}

// Linear search in insertion order, giving the index of the matching key or -1; keys stay unique
// because every insertion path checks Find or Has first.
int FakeUser::Find(const std::string& key) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].first == key)
            return static_cast<int>(i);
    }
    return -1;
}

void FakeUser::Set(const std::string& key, const std::string& value)
{
    SetVariant(key, Variant(value));
}

void FakeUser::SetVariant(const std::string& key, const Variant& value)
{
    // A known key keeps its position and only its value is replaced, so indexes seen through
    // get_InfoName stay valid; a new key goes to the end.
    int index = Find(key);
    if (index < 0)
        m_entries.emplace_back(key, value);
    else
        m_entries[index].second = value;
}

bool FakeUser::Has(const std::string& key) const
{
    return Find(key) >= 0;
}

std::string FakeUser::Get(const std::string& key) const
{
    int index = Find(key);
    if (index < 0)
        return "<missing>";
    std::string text;
    return SUCCEEDED(m_entries[index].second.ToString(text)) ? text : "<no text>";
}

std::vector<std::string> FakeUser::Keys() const
{
    std::vector<std::string> keys;
    for (const auto& entry : m_entries)
        keys.push_back(entry.first);
    return keys;
}

HRESULT FakeUser::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IUser) {
        *object = static_cast<IUser*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG FakeUser::Release()
{
    ULONG refs = --m_refs;
    if (refs == 0)
        delete this;
    return refs;
}

HRESULT FakeUser::get_UserName(BSTR* pVal)
{
    m_calls.push_back("get_UserName");
    *pVal = com::Utf8ToBstr(m_name);
    return S_OK;
}

HRESULT FakeUser::put_UserName(BSTR newVal)
{
    m_calls.push_back("put_UserName");
    m_name = BstrToUtf8(newVal);
    return S_OK;
}

HRESULT FakeUser::get_ServiceType(BSTR* pVal)
{
    m_calls.push_back("get_ServiceType");
    *pVal = com::Utf8ToBstr(m_type);
    return S_OK;
}

HRESULT FakeUser::get_InfoNumber(LONG* pVal)
{
    *pVal = static_cast<LONG>(m_entries.size());
    return S_OK;
}

HRESULT FakeUser::put_InfoNumber(LONG)
{
    return E_NOTIMPL;
}

HRESULT FakeUser::get_InfoName(LONG nIndex, BSTR* pVal)
{
    // Indexes are zero-based positions in insertion order: with three entries, 0 to 2 succeed and
    // 3 gives DISP_E_BADINDEX.
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_entries.size())
        return DISP_E_BADINDEX;
    *pVal = com::Utf8ToBstr(m_entries[nIndex].first);
    return S_OK;
}

HRESULT FakeUser::put_InfoName(LONG nIndex, BSTR newVal)
{
    const std::string key = BstrToUtf8(newVal);
    m_calls.push_back("put_InfoName(" + std::to_string(nIndex) + "," + key + ")");
    if (!Has(key))
        m_entries.emplace_back(key, Variant());
    return S_OK;
}

HRESULT FakeUser::get_UserInfo(LONG nIndex, VARIANT* pVal)
{
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_entries.size())
        return DISP_E_BADINDEX;
    return VariantCopy(pVal, &m_entries[nIndex].second.get());
}

HRESULT FakeUser::put_UserInfo(LONG nIndex, VARIANT newVal)
{
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_entries.size())
        return DISP_E_BADINDEX;
    return VariantCopy(m_entries[nIndex].second.ptr(), &newVal);
}

HRESULT FakeUser::get_InfoVal(BSTR InfoName, VARIANT* pVal)
{
    const std::string key = BstrToUtf8(InfoName);
    m_calls.push_back("get_InfoVal(" + key + ")");
    // A scripted fault takes precedence over a scripted HRESULT, which takes precedence over the
    // stored value; the call is recorded before either, so a failed read still shows in Calls.
    if (m_faults.count(key))
        throw std::runtime_error("scripted fault reading " + key);
    if (auto failure = m_failures.find(key); failure != m_failures.end())
        return failure->second;
    int index = Find(key);
    if (index < 0)
        return DISP_E_UNKNOWNNAME;
    return VariantCopy(pVal, &m_entries[index].second.get());
}

HRESULT FakeUser::put_InfoVal(BSTR InfoName, VARIANT newVal)
{
    const std::string key = BstrToUtf8(InfoName);
    Variant value;
    HRESULT hr = VariantCopy(value.ptr(), &newVal);
    std::string text;
    (void)value.ToString(text);
    // The call is recorded, with the value as text, before the copy result or a scripted put
    // failure is acted on; on either failure the stored value stays as it was.
    m_calls.push_back("put_InfoVal(" + key + "," + text + ")");
    if (FAILED(hr))
        return hr;
    if (auto failure = m_putFailures.find(key); failure != m_putFailures.end())
        return failure->second;
    SetVariant(key, value);
    return S_OK;
}

HRESULT FakeUser::get_UserFunc(IDispatch** pVal)
{
    *pVal = m_func.get();
    if (*pVal)
        (*pVal)->AddRef();
    return m_func ? S_OK : E_FAIL;
}

HRESULT FakeUser::put_UserFunc(IDispatch* newVal)
{
    m_func = com::ComPtr<IDispatch>(newVal);
    return S_OK;
}

} // namespace ospreon::test
