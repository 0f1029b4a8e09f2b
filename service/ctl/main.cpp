// wardenctl: the command-line front end of the monitor service.

#include <iostream>

#include "platform/com/activation.h"
#include "platform/com/com_scope.h"
#include "service/ctl/command_line.h"

int main(int argc, char** argv)
{
    // COM for the whole run; every object of a command is released before it ends.
    ospreon::com::ComScope com;
    ospreon::ctl::Console console{std::cout, std::cerr};
    if (FAILED(com.result()))
        return ospreon::ctl::Report(
            console, ospreon::ctl::Unavailable("cannot initialise COM: " +
                                               ospreon::com::DescribeHResult(com.result())));
    return ospreon::ctl::RunCommandLine(argc, argv, console);
}
