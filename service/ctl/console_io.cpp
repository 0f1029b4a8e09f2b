#include "service/ctl/console_io.h"

#include <cstdio>

#include "platform/base/terminal_text.h"
#include "platform/wintypes/winerror.h"

namespace ospreon::ctl {

int Report(Console& console, const Error& error)
{
    // One line, and nothing in it (a name from a file or the command line) that
    // could drive the terminal.
    const std::string line = ForTerminal(error.message, TerminalText::Message);
    console.err << "wardenctl: " << line << '\n';
    // Input the service refused is bad input; any other failure but an exit status
    // of ours leaves something unavailable.
    if (error.kind == ErrorKind::HResult && static_cast<HRESULT>(error.code) == E_INVALIDARG)
        return kExitUsage;
    if (error.kind != ErrorKind::ExitStatus || error.code == kExitDone)
        return kExitUnavailable;
    return error.code;
}

std::string Quoted(const std::string& text)
{
    return '"' + text + '"';
}

} // namespace ospreon::ctl
