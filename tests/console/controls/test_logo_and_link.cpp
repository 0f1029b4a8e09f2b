// The About box's pieces: the link static and the moving logo.

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "console/controls/animated_logo.h"
#include "console/controls/hyper_link.h"

namespace ospreon::controls {
namespace {

// Only a left click, Return or Space activates the link, and each activation carries the link's
// target, not its shown text.
TEST(HyperLink, ClickEnterAndSpaceActivateItOtherButtonsDoNot)
{
    CHyperLink link(QStringLiteral("ospreon.org"), QStringLiteral("https://ospreon.org/"));
    link.show();
    QSignalSpy activated(&link, &CHyperLink::activated);
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);

    // A right click and an ordinary letter key are ignored.
    QTest::mouseClick(&link, Qt::RightButton);
    QTest::keyClick(&link, Qt::Key_A);
    EXPECT_EQ(activated.count(), 0);
    QTest::mouseClick(&link, Qt::LeftButton);
    QTest::keyClick(&link, Qt::Key_Return);
    QTest::keyClick(&link, Qt::Key_Space);
    ASSERT_EQ(activated.count(), 3);
    for (const QList<QVariant>& call : activated)
        EXPECT_EQ(call.at(0).toString(), "https://ospreon.org/");
}

// Checks that the logo animates only while shown and that its drawing changes between frames and
// scales with a factor.
TEST(AnimatedLogo, PlaysWhileShownAndItsFramesDiffer)
{
    CAnimatedLogo logo;
    EXPECT_EQ(logo.size(), QSize(39, 20));
    EXPECT_FALSE(logo.isPlaying());
    logo.show();
    ASSERT_TRUE(logo.isPlaying());
    const int first = logo.frame();
    // The frame must advance within two seconds of being shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return logo.frame() != first; }, 2000));
    logo.hide();
    EXPECT_FALSE(logo.isPlaying());

    // The beam moves: two frames of the sweep look different; the design scales.
    logo.setFrame(5);
    const QImage early = logo.grab().toImage();
    logo.setFrame(25);
    EXPECT_NE(early, logo.grab().toImage());
    // A factor of 2 doubles the default 39×20 size.
    EXPECT_EQ(CAnimatedLogo(2).size(), QSize(78, 40));
}

} // namespace
} // namespace ospreon::controls
