// The main of the Qt test programs: a QApplication on the offscreen platform (unless
// QT_QPA_PLATFORM says otherwise), then GoogleTest. A test that leaves a top-level
// window open fails, and the window is closed before the next test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QWidget>

namespace {

class OpenWindowCheck : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // Windows closed with deleteLater are gone once their events ran.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList open;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            open << QStringLiteral("%1 \"%2\"")
                        .arg(QString::fromLatin1(window->metaObject()->className()),
                             window->windowTitle());
            window->close();
        }
        if (!open.isEmpty())
            ADD_FAILURE() << "the test left top-level windows open: "
                          << open.join(QStringLiteral(", ")).toStdString();
    }
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Also when the program only lists its tests at build time, without CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new OpenWindowCheck);
    return RUN_ALL_TESTS();
}
