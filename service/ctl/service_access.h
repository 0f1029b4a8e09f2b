#pragma once
// wardenctl reaches the monitor service through the client library only, as the
// console and the daemon do.

#include "service/client/daemon_status.h"
#include "service/client/service_client.h"

namespace ospreon::ctl {

using namespace client;

} // namespace ospreon::ctl
