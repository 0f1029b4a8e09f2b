/*
 * Works out, from a monitor's stored state and the result of one check, its next state and the
 * alarm call to make. The state is taken by value and returned changed for the caller to store.
 */
#include "service/daemon/alarm_policy.h"

#include <algorithm>

namespace ospreon::daemon {

AlarmStep NextAlarmStep(store::MonitorState state, bool ok, const MonitorSettings& settings)
{
    if (ok) {
        // A recovery stays owed until RecoveryDone clears it, so one not yet made is asked for
        // again on the next success.
        const bool owed = state.alarm || state.recoveryDue;
        state.failures = 0;
        state.alarm = false;
        state.recoveryDue = owed;
        state.notifyDue = false;
        return {state, owed ? AlarmAction::Recovery : AlarmAction::None};
    }
    // Counting stops well past any limit, so the count never overflows.
    const long long failTimes = std::max(1LL, settings.failTimes);
    state.failures = std::min<long long>(state.failures + 1, settings.maxFailTimes + failTimes + 1);
    if (!state.alarm && state.failures >= failTimes) {
        state.alarm = true;
        state.notifyDue = true;
        return {state, AlarmAction::CommandAndNotify};
    }
    // With failTimes 3 and maxFailTimes 5: failure 3 gives CommandAndNotify, failures 4 and 5 give
    // Command, and 6 onwards give None. The count stops at 5+3+1 = 9.
    if (state.alarm && state.failures > failTimes && state.failures <= settings.maxFailTimes)
        return {state, AlarmAction::Command};
    return {state, AlarmAction::None};
}

store::MonitorState RecoveryDone(store::MonitorState state)
{
    state.recoveryDue = false;
    return state;
}

} // namespace ospreon::daemon
