#pragma once
// `wardenctl add TYPE NAME [options]`: a new monitor with the values the console's
// creation wizard gives it for the same answers.

#include <optional>
#include <string>
#include <vector>

#include "service/ctl/console_io.h"

namespace ospreon::ctl {

// The type's own settings and the service's around the checks; an option left out
// takes the value the wizard starts with.
struct AddOptions
{
    std::optional<std::string> url;       // web
    std::optional<std::string> expect;    // web: STR:text, SIZE:bytes or SUM:sum
    std::optional<std::string> user;      // web: the site's user name
    std::optional<std::string> proxy;     // web: http://server:port
    std::optional<std::string> proxyUser; // web
    std::optional<std::string> proxyPasswordFile;
    std::optional<std::string> server;       // SMTP, POP3
    std::optional<std::string> from;         // SMTP
    std::optional<std::string> to;           // SMTP
    std::optional<std::string> account;      // POP3
    std::optional<std::string> passwordFile; // web (the site's), POP3 (the account's)
    std::optional<std::string> path;         // disk
    std::optional<std::string> threshold;    // disk, in MB
    std::optional<int> interval;
    std::optional<int> timeout;
    std::vector<std::string> set; // KEY=VALUE, written last
};

// Creates "<TYPE> of <NAME>" (the type in the catalogue's spelling) and prints it.
// Every input is checked before anything is created: an option of another type, a
// success flag, a password file, a KEY=VALUE, a name in use in any letter case.
Outcome AddMonitor(Console& console, const std::string& type, const std::string& name,
                   const AddOptions& options);

} // namespace ospreon::ctl
