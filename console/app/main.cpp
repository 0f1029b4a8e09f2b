// ospreon: the console.

#include <cstdio>

#include <QApplication>
#include <QCoreApplication>

#include "console/core/ospreon_app.h"
#include "console/settings/snap_view.h"

namespace {

// --help, --version and bad arguments are answered before a display is needed.
bool CommandLineAllowsStart(int argc, char** argv, int& exitCode)
{
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ospreon"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OSPREON_VERSION));
    QString message;
    if (ospreon::console::COspreonApp::ParseCommandLine(QCoreApplication::arguments(), message,
                                                        exitCode))
        return true;
    std::fputs(message.toLocal8Bit().constData(), exitCode == 0 ? stdout : stderr);
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    int exitCode = 0;
    if (!CommandLineAllowsStart(argc, argv, exitCode))
        return exitCode;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("ospreon: no display to show the console on (neither DISPLAY nor "
                   "WAYLAND_DISPLAY is set); wardenctl works without one\n",
                   stderr);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(OSPREON_VERSION));
    ospreon::console::COspreonApp app(&ospreon::settings::CSnapView::Make);
    if (!app.InitInstance(QApplication::arguments())) {
        std::fputs(app.commandLineMessage.toLocal8Bit().constData(),
                   app.exitCode == 0 ? stdout : stderr);
        return app.exitCode;
    }
    return QApplication::exec();
}
