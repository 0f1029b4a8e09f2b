#pragma once
// IServiceStatus: what the monitor service knows of itself, for the front ends, so
// that none of them reads the daemon's files or the store's tables: whether the
// daemon runs, its heartbeat, counters and store fault, what it keeps of each monitor's checks,
// and a counter of the changes to the monitors and their settings.

#include "interfaces/guids.h"
#include "platform/com/dispatch.h"

struct IServiceStatus : IDispatch
{
    static constexpr const IID& Iid = IID_IServiceStatus;

    // Whether a daemon holds the data folder's instance lock.
    virtual HRESULT get_DaemonRunning(VARIANT_BOOL* running) = 0; // slot 7
    // Seconds since the running daemon's last heartbeat; -1 when there is none.
    virtual HRESULT get_HeartbeatAge(LONG* seconds) = 0; // slot 8
    // A counter of the running daemon since its start ("checks", "late",
    // "timeouts", "workers_replaced"); DISP_E_UNKNOWNNAME when it has none.
    virtual HRESULT get_Counter(BSTR name, LONGLONG* value) = 0; // slot 9
    // What the daemon keeps of the monitor `name`: the end of its last check (ms
    // since the epoch, 0 for never), its consecutive failures, whether its alarm is
    // raised and why its last check failed. S_FALSE, with zeros, when it keeps
    // nothing of it.
    virtual HRESULT MonitorState(BSTR name, LONGLONG* lastCheckMs, LONG* failures,
                                 VARIANT_BOOL* alarm, BSTR* reason) = 0; // slot 10
    // Moves with every change of the monitors and their settings (added, removed,
    // a value put), never for a result the daemon writes.
    virtual HRESULT get_ChangeCount(LONGLONG* count) = 0; // slot 11
    // The store fault the running daemon meets now, in the store's words (a record
    // it cannot read, writes the store refuses); empty when there is none or the
    // daemon is not running.
    virtual HRESULT get_StoreFault(BSTR* text) = 0; // slot 12

protected:
    ~IServiceStatus() = default;
};
