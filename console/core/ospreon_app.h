#pragma once
// COspreonApp: the console's application object. It starts the program in the
// framework's order (settings key, the frame with its list and settings window,
// the window shown maximized with the settings window hidden, the create flow
// when the service holds no monitor) and discovers the monitor types.

#include <functional>
#include <map>
#include <memory>

#include <QString>
#include <QStringList>

#include "console/ui/settings_pane.h"

class QMenu;

namespace ospreon::console {

class CMainFrame;

// The project's pages, opened by Updates and by the About box's links.
inline constexpr char kHomePage[] = "https://ospreon.org/";
inline constexpr char kProductPage[] = "https://ospreon.org/updates/";

inline constexpr char kDiscoveryFailedMessage[] =
    "The monitor service is inactive: the monitor types cannot be listed.";

class COspreonApp
{
public:
    // `makePane` makes the settings window of the main frame.
    explicit COspreonApp(ui::SettingsPaneMaker makePane);
    ~COspreonApp();
    COspreonApp(const COspreonApp&) = delete;
    COspreonApp& operator=(const COspreonApp&) = delete;

    // Start-up; false when the program should end at once (a bad command line).
    // `arguments` are the program's, its name first.
    bool InitInstance(const QStringList& arguments);

    // The program's options (--help, --version): false when the program should end,
    // with what to print in `message` and its exit status in `exitCode`.
    static bool ParseCommandLine(const QStringList& arguments, QString& message, int& exitCode);

    CMainFrame* mainFrame() const { return m_frame.get(); }

    // Fills `popup` with one item per registered monitor type; whether any was added.
    bool typeDiscovery(QMenu* popup);

    // Create-command id -> type name of the types without a page of their own, as
    // the last discovery gave the ids out.
    std::map<unsigned, QString> pluginTypeNames;

    // Called with the frame as soon as it exists, before the list fills and the
    // window shows: the place to watch the start-up.
    std::function<void(CMainFrame&)> onFrameCreated;

    // What a bad command line printed (for the caller to show), and its exit code.
    QString commandLineMessage;
    int exitCode = 0;

private:
    ui::SettingsPaneMaker m_makePane;
    std::unique_ptr<CMainFrame> m_frame;
};

} // namespace ospreon::console
