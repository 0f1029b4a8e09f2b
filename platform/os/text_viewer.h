#pragma once
// Showing a text file to the user: the desktop's viewer (xdg-open), or the command
// line in $OSPREON_TEXT_VIEWER with the file appended.

#include <string>

#include "platform/base/result.h"

namespace ospreon::os {

// Starts the viewer on `path` without waiting for it; fails, naming the program,
// when it cannot be started.
Result<void> OpenInTextViewer(const std::string& path);

} // namespace ospreon::os
