// ospreon: the console.

#include <cstdio>

#include <QApplication>

#include "console/core/ospreon_app.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(OSPREON_VERSION));
    ospreon::console::COspreonApp app;
    // When InitInstance returns false the event loop never starts. Its message goes to stdout on
    // exit code 0 and to stderr otherwise, and that code is the process's exit status.
    if (!app.InitInstance(QApplication::arguments())) {
        std::fputs(app.commandLineMessage.toLocal8Bit().constData(),
                   app.exitCode == 0 ? stdout : stderr);
        return app.exitCode;
    }
    return QApplication::exec();
}
