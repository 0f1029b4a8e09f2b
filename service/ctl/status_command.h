#pragma once
// `status`: where the store is, whether the daemon runs (and its counters since it
// started: checks run, started late, time-outs, workers replaced), how many monitors
// there are and how many are started.

#include "service/ctl/console_io.h"

namespace ospreon::ctl {

Outcome ShowStatus(Console& console);

} // namespace ospreon::ctl
