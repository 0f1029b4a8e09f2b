/*
 * Answers a check's IUser calls from a copy of the record's data held in m_data, while m_live is
 * the record it was copied from. Reads are served from the copy, except the result key and
 * UserFunc, which are passed to the live record. Each put goes to the live record first and
 * changes the copy only when the live record accepts it. Find looks up an entry by key and At by
 * position, and their null results become the same error codes the live record gives.
 */
#include "service/daemon/record_snapshot.h"

#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/com/guard.h"
#include "platform/com/out_param.h"
#include "platform/com/variant.h"

namespace ospreon::daemon {

namespace {

// The source of the error information, as the live record gives it.
constexpr char kSource[] = "Wardenhost";
// Written by the daemon as checks end, apart from the settings the snapshot may be
// kept by: read from the live record.
constexpr char kResultKey[] = "Monitor_Result";

} // namespace

// Linear scan that returns the first entry with the key. The pointer stays valid only until
// parameters grows, because push_back may reallocate the vector.
store::Parameter* RecordSnapshot::Find(const std::string& key)
{
    for (store::Parameter& parameter : m_data.parameters) {
        if (parameter.key == key)
            return &parameter;
    }
    return nullptr;
}

store::Parameter* RecordSnapshot::At(LONG index)
{
    // Negative or past-end positions give null, which callers turn into DISP_E_BADINDEX.
    if (index < 0 || static_cast<std::size_t>(index) >= m_data.parameters.size())
        return nullptr;
    return &m_data.parameters[static_cast<std::size_t>(index)];
}

HRESULT RecordSnapshot::get_UserName(BSTR* pVal)
{
    return com::Guarded([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        return com::CopyOut(m_data.name, pVal);
    });
}

HRESULT RecordSnapshot::put_UserName(BSTR newVal)
{
    // Only the live record is renamed; m_data.name stays as copied, so get_UserName and the error
    // texts keep the old name.
    return m_live->put_UserName(newVal);
}

HRESULT RecordSnapshot::get_ServiceType(BSTR* pVal)
{
    return com::Guarded([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        return com::CopyOut(m_data.type, pVal);
    });
}

HRESULT RecordSnapshot::get_InfoNumber(LONG* pVal)
{
    // This getter is not wrapped in Guarded; it counts the entries of the copy, including any
    // added by puts.
    if (!pVal)
        return E_POINTER;
    *pVal = static_cast<LONG>(m_data.parameters.size());
    return S_OK;
}

HRESULT RecordSnapshot::put_InfoNumber(LONG newVal)
{
    // The copy's count is not changed here; it grows only when put_InfoName or put_InfoVal adds a
    // key.
    return m_live->put_InfoNumber(newVal);
}

HRESULT RecordSnapshot::get_InfoName(LONG nIndex, BSTR* pVal)
{
    return com::Guarded([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        const store::Parameter* entry = At(nIndex);
        if (!entry)
            return com::FailWith(DISP_E_BADINDEX, kSource,
                                 "record " + m_data.name + " has no entry at " +
                                     std::to_string(nIndex));
        return com::CopyOut(entry->key, pVal);
    });
}

HRESULT RecordSnapshot::put_InfoName(LONG nIndex, BSTR newVal)
{
    return com::Guarded([&] {
        const HRESULT hr = m_live->put_InfoName(nIndex, newVal);
        if (SUCCEEDED(hr)) {
            std::string key = com::BstrToUtf8(newVal);
            // The entry at nIndex is not renamed. A new key is appended with an empty value, so
            // with three entries, put_InfoName(0, "x") makes "x" the fourth.
            if (!Find(key))
                m_data.parameters.push_back({std::move(key), {}});
        }
        return hr;
    });
}

HRESULT RecordSnapshot::get_UserInfo(LONG nIndex, VARIANT* pVal)
{
    return com::Guarded([&] {
        if (!pVal)
            return E_POINTER;
        // The output is initialised before any check, so every failure leaves it VT_EMPTY.
        VariantInit(pVal);
        const store::Parameter* entry = At(nIndex);
        if (!entry)
            return com::FailWith(DISP_E_BADINDEX, kSource,
                                 "record " + m_data.name + " has no entry at " +
                                     std::to_string(nIndex));
        if (entry->key == kResultKey)
            return m_live->get_UserInfo(nIndex, pVal);
        return com::CopyOut(entry->value, pVal);
    });
}

HRESULT RecordSnapshot::put_UserInfo(LONG nIndex, VARIANT newVal)
{
    return com::Guarded([&] {
        const HRESULT hr = m_live->put_UserInfo(nIndex, newVal);
        std::string text;
        // When the live record refuses the value or it cannot be turned into text, the copy keeps
        // its old value.
        if (SUCCEEDED(hr) && SUCCEEDED(com::VariantToString(newVal, text))) {
            // A position past the copy's end stores nothing, even though the live record accepted
            // it.
            if (store::Parameter* entry = At(nIndex))
                entry->value = std::move(text);
        }
        return hr;
    });
}

HRESULT RecordSnapshot::get_InfoVal(BSTR InfoName, VARIANT* pVal)
{
    return com::Guarded([&] {
        if (!pVal)
            return E_POINTER;
        VariantInit(pVal);
        const std::string key = com::BstrToUtf8(InfoName);
        if (key == kResultKey)
            return m_live->get_InfoVal(InfoName, pVal);
        const store::Parameter* entry = Find(key);
        if (!entry)
            return com::FailWith(DISP_E_UNKNOWNNAME, kSource, "the record has no value " + key);
        return com::CopyOut(entry->value, pVal);
    });
}

HRESULT RecordSnapshot::put_InfoVal(BSTR InfoName, VARIANT newVal)
{
    return com::Guarded([&] {
        const HRESULT hr = m_live->put_InfoVal(InfoName, newVal);
        std::string text;
        if (SUCCEEDED(hr) && SUCCEEDED(com::VariantToString(newVal, text))) {
            std::string key = com::BstrToUtf8(InfoName);
            if (store::Parameter* entry = Find(key))
                entry->value = std::move(text);
            else
                m_data.parameters.push_back({std::move(key), std::move(text)});
        }
        return hr;
    });
}

HRESULT RecordSnapshot::get_UserFunc(IDispatch** pVal)
{
    // UserFunc is never copied, so get and put both work on the live record.
    return m_live->get_UserFunc(pVal);
}

HRESULT RecordSnapshot::put_UserFunc(IDispatch* newVal)
{
    return m_live->put_UserFunc(newVal);
}

} // namespace ospreon::daemon
