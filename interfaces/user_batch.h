#pragma once
// IUserBatch: many records of the user store changed at once, each call in one
// transaction, so a front end acting on thousands of monitors neither waits for a
// commit per monitor nor leaves half a call's changes behind. The user store
// object answers it (QueryInterface); it has no class of its own.
//
// `names` lists the records' names, each followed by a line feed (a record name
// holds no control character). `outcome` gets one character per name, in order:
// '+' done, '=' already so (nothing written), '-' no record of that name.

#include "interfaces/guids.h"
#include "platform/com/dispatch.h"

inline constexpr IID IID_IUserBatch = MakeGuid("C165F74A-F863-4DC5-9AD2-42BA4AFA648E");

struct IUserBatch : IUnknown
{
    static constexpr const IID& Iid = IID_IUserBatch;

    // Sets "Status" to `status` ("Enable" or "Disable", else E_INVALIDARG) and
    // "Monitor_Result" to "Ok" on every named record whose "Status" differs.
    virtual HRESULT SetStatusOfMany(BSTR names, BSTR status, BSTR* outcome) = 0;
    // Removes every named record.
    virtual HRESULT RemoveMany(BSTR names, BSTR* outcome) = 0;

protected:
    ~IUserBatch() = default;
};
