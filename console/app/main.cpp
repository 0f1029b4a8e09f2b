// ospreon: the console.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>

#include "console/core/main_frame.h"
#include "console/core/ospreon_app.h"
#include "console/settings/snap_view.h"

namespace {

// The write end of the pipe that turns SIGTERM and SIGHUP (the session ending)
// into an event of the GUI thread.
int g_signalWrite = -1;

void OnEndSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_signalWrite, &byte, 1);
    errno = saved;
}

// SIGTERM and SIGHUP close the window as File > Exit does, so the backup made at
// the end of the console is written. Returns the notifier (owned by the caller).
QSocketNotifier* CloseOnEndSignals(ospreon::console::COspreonApp& app)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
        std::perror("ospreon: the end of the session will not back the monitors up");
        return nullptr;
    }
    g_signalWrite = fds[1];
    struct sigaction action = {};
    action.sa_handler = &OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    (void)::sigaction(SIGTERM, &action, nullptr);
    (void)::sigaction(SIGHUP, &action, nullptr);
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [&app, fd = fds[0]] {
        char drained[16];
        while (::read(fd, drained, sizeof drained) > 0) {
        }
        if (ospreon::console::CMainFrame* frame = app.mainFrame())
            frame->close();
        else
            QCoreApplication::quit();
    });
    return notifier;
}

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
    const std::unique_ptr<QSocketNotifier> endSignals(CloseOnEndSignals(app));
    return QApplication::exec();
}
