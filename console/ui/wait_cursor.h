#pragma once
// The hourglass while the console waits for something: shown for the lifetime of
// the object, nested waits keep it until the outermost ends.

namespace ospreon::ui {

class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    // Whether any WaitCursor is alive (for tests and for code that must not nest).
    static bool active();
};

} // namespace ospreon::ui
