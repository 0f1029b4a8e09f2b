#include "console/ui/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace ospreon::ui {

namespace {

// Live WaitCursor objects; only the GUI thread makes them.
int g_depth = 0;
// Whether the outermost one set the override cursor (there may be no application).
bool g_cursorSet = false;

bool HaveGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

WaitCursor::WaitCursor()
{
    if (g_depth++ == 0 && HaveGuiApplication()) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        g_cursorSet = true;
    }
}

WaitCursor::~WaitCursor()
{
    if (--g_depth == 0 && g_cursorSet) {
        QGuiApplication::restoreOverrideCursor();
        g_cursorSet = false;
    }
}

bool WaitCursor::active()
{
    return g_depth > 0;
}

} // namespace ospreon::ui
