// The wait cursor stays until the outermost wait ends.

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include "console/ui/wait_cursor.h"

namespace ospreon::ui {
namespace {

// True only when an override cursor is set and its shape is the wait cursor.
bool Waiting()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

TEST(WaitCursor, NestedWaitsKeepTheCursorUntilTheOutermostEnds)
{
    // active() reports whether any WaitCursor is alive. Once the last one ends, the override
    // cursor is removed, not merely reshaped.
    EXPECT_FALSE(WaitCursor::active());
    {
        WaitCursor outer;
        EXPECT_TRUE(Waiting());
        {
            WaitCursor inner;
            EXPECT_TRUE(WaitCursor::active());
        }
        EXPECT_TRUE(WaitCursor::active());
        EXPECT_TRUE(Waiting());
    }
    EXPECT_FALSE(WaitCursor::active());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace ospreon::ui
