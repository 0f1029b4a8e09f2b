#pragma once
// A resolver that never answers: a program run in a network and mount namespace of
// its own, where the loopback interface is up, /etc/resolv.conf names 127.0.0.1 as
// the only name server, and a UDP socket there takes every query and answers none.
// Making namespaces needs privilege (root, or user namespaces); without it the run
// is refused with the reason, and the test skips.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/result.h"

namespace ospreon::test {

struct ResolverRun
{
    int status = -1;    // exit status; minus the signal number when a signal ended it
    std::string output; // standard output and standard error together
};

// Runs `argv` (argv[0] a path) there; `scratch` is a folder for the resolver's
// configuration. Fails, saying why, when the namespaces cannot be made.
Result<ResolverRun> RunWithSilentResolver(const std::vector<std::string>& argv,
                                          const std::filesystem::path& scratch);

} // namespace ospreon::test
