/*
 * Starts the console and lists the monitor types. InitInstance sets the application's identity,
 * then ParseCommandLine decides whether to go on, leaving in commandLineMessage and exitCode what
 * to print and the exit status. It then builds the main frame, shows it to onFrameCreated, fills
 * the list and shows the window maximized with the settings window hidden. typeDiscovery needs
 * that frame and a ready service: it asks the plugin catalog for the types and adds each as a
 * routed menu action.
 */
#include "console/core/ospreon_app.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMenu>
#include <QScreen>

#include "console/core/command_ids.h"
#include "console/core/main_frame.h"
#include "console/core/monitor_icons.h"
#include "console/core/ospreon_view.h"
#include "console/core/pictures.h"
#include "console/core/service_objects.h"
#include "console/core/type_discovery.h"
#include "console/ui/prompter.h"
#include "interfaces/guids.h"

namespace ospreon::console {

COspreonApp::COspreonApp(ui::SettingsPaneMaker makePane) : m_makePane(std::move(makePane)) {}

COspreonApp::~COspreonApp() = default;

bool COspreonApp::ParseCommandLine(const QStringList& arguments, QString& message, int& exitCode)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The Ospreon console: create, watch and control monitors."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // An unknown option ends the program with status 2, the parser's error above the full help.
    if (!parser.parse(arguments)) {
        message = parser.errorText() + QLatin1Char('\n') + parser.helpText();
        exitCode = 2;
        return false;
    }
    // --help-all comes with the help option: the help, and a word on the toolkit's
    // own options, which the console also takes.
    if (parser.isSet(QStringLiteral("help-all"))) {
        message = parser.helpText() +
                  QStringLiteral("\nThe toolkit's own options (-platform, -display, -style, "
                                 "-reverse ...) are taken as well.\n");
        // Help ends the program without touching exitCode, so the caller's value stands: 0 for the
        // member's default.
        return false;
    }
    if (parser.isSet(help) || parser.isSet(version)) {
        // Help wins when both --help and --version are given.
        message = parser.isSet(help)
                      ? parser.helpText()
                      : QCoreApplication::applicationName() + QLatin1Char(' ') +
                            QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return false;
    }
    // The console takes no file or other positional argument: the first one is named in the
    // message, with status 2.
    if (!parser.positionalArguments().isEmpty()) {
        message = QStringLiteral("ospreon: unexpected argument \"%1\"\n%2")
                      .arg(parser.positionalArguments().first(), parser.helpText());
        exitCode = 2;
        return false;
    }
    return true;
}

bool COspreonApp::InitInstance(const QStringList& arguments)
{
    // The per-user settings live under company "Brackwater", program "Ospreon".
    QCoreApplication::setOrganizationName(QStringLiteral("Brackwater"));
    QCoreApplication::setApplicationName(QStringLiteral("Ospreon"));

    // On false, commandLineMessage and exitCode hold what the caller should print and return.
    if (!ParseCommandLine(arguments, commandLineMessage, exitCode))
        return false;

    SetUpIconTheme();
    QApplication::setWindowIcon(OwnIcon(QStringLiteral("ospreon")));
    QGuiApplication::setDesktopFileName(QStringLiteral("ospreon"));
    m_frame = std::make_unique<CMainFrame>(*this, m_makePane);
    if (onFrameCreated)
        onFrameCreated(*m_frame);
    // The list fills here, after onFrameCreated has run and before the window shows.
    m_frame->GetMonitorView()->OnInitialUpdate();
    // Without a window manager (a bare X server) maximizing does nothing: the
    // window is given the screen's free area first.
    if (const QScreen* screen = m_frame->screen())
        m_frame->setGeometry(screen->availableGeometry());
    m_frame->showMaximized();
    m_frame->toggleSettingsWindow(); // starts shown, so this hides it
    m_frame->update();
    // An empty list opens the create flow only when the monitors were actually read, so a failed
    // read does not prompt for a new monitor.
    if (m_frame->serviceReady() && m_frame->GetMonitorView()->monitorsRead() &&
        m_frame->GetMonitorView()->GetItemCount() == 0)
        m_frame->OnCreateMonitor(ID_CREATE_PAGEWARDEN);
    return true;
}

bool COspreonApp::typeDiscovery(QMenu* popup)
{
    // Before InitInstance there is no frame, and a service found unreachable is not asked again.
    if (!m_frame || !m_frame->serviceReady())
        return false;
    ComPtr<IPluginCatalog> catalog = CreateServiceObject<IPluginCatalog>(CLSID_PluginCatalog);
    std::optional<std::vector<DiscoveredType>> types;
    if (catalog)
        types = DiscoverTypes(catalog.get(), pluginTypeNames);
    // A missing catalog and a failed discovery give the same message; an empty list of types is no
    // failure but still returns false.
    if (!types) {
        ui::MessageBox(QString::fromLatin1(kDiscoveryFailedMessage), ui::MessageIcon::Error);
        return false;
    }
    const QList<QIcon> icons = TypeIcons();
    for (const DiscoveredType& type : *types) {
        QAction* action = m_frame->router().dynamicAction(type.id, type.name, popup);
        // An image index outside the type icons' range gives an empty icon rather than failing.
        action->setIcon(icons.value(type.image));
        action->setData(type.id);
        if (const ui::CommandInfo* info = m_frame->router().info(type.id))
            action->setStatusTip(info->prompt);
        popup->addAction(action);
    }
    // Sets the new actions' enabled state now, not at the next menu update.
    m_frame->router().updateActions();
    return !types->empty();
}

} // namespace ospreon::console
