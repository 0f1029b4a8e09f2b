#pragma once
// IServiceControl: asks the running service to reload its settings, and looks
// after its store.

#include "interfaces/guids.h"
#include "platform/com/dispatch.h"

struct IServiceControl : IDispatch
{
    static constexpr const IID& Iid = IID_IServiceControl;

    virtual HRESULT Reload(BSTR controlPassword) = 0; // slot 7
    // S_OK when the store is usable, S_FALSE when there is none yet; WARDEN_E_STORE
    // with the path and SQLite's words for an empty or damaged one.
    virtual HRESULT CheckStore() = 0; // slot 8
    // Keeps an empty or damaged store aside under a dated name, so that the next
    // use makes a new one; `keptAs` the name (empty, with S_FALSE, when there was
    // none). Refused while the daemon runs, and for a store that is not damaged.
    virtual HRESULT RebuildStore(BSTR* keptAs) = 0; // slot 9

protected:
    ~IServiceControl() = default;
};
