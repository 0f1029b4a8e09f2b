#include "platform/os/text_viewer.h"

#include <cstdlib>

#include "platform/os/launcher.h"

namespace ospreon::os {

Result<void> OpenInTextViewer(const std::string& path)
{
    std::vector<std::string> argv{"xdg-open"};
    if (const char* viewer = std::getenv("OSPREON_TEXT_VIEWER"); viewer && *viewer)
        argv = SplitCommandLine(viewer);
    argv.push_back(path);
    Result<ChildProcess> child = Spawn(argv);
    if (!child)
        return child.error();
    return {};
}

} // namespace ospreon::os
