#pragma once
// Numbered commands, routed as the framework routes them: the frame registers each
// command id with its text and status-bar prompt, binds handlers (one id or a
// range), and update handlers that decide whether a command is enabled and
// checked. A command without a handler is disabled. Menu items and toolbar buttons
// are QActions that the router owns, one per id, so a test drives a command by id
// exactly as a click does.

#include <functional>
#include <map>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QToolBar;

namespace ospreon::ui {

// What an update handler decides for one command (the framework's CCmdUI).
class CommandUi
{
public:
    explicit CommandUi(unsigned id) : m_id(id) {}
    unsigned id() const { return m_id; }
    void Enable(bool on = true) { m_enabled = on; }
    void SetCheck(bool on = true)
    {
        m_checked = on;
        m_checkable = true;
    }
    bool enabled() const { return m_enabled; }
    bool checked() const { return m_checked; }
    bool checkable() const { return m_checkable; }

private:
    unsigned m_id;
    bool m_enabled = true;
    bool m_checked = false;
    bool m_checkable = false;
};

// A command as the resources state it. `prompt` is the status-bar text; a "\n"
// in it separates the tool tip ("Show or hide explorer bar\nToggle Explorer Bar").
struct CommandInfo
{
    unsigned id = 0;
    QString text;   // menu text with "&" mnemonics; empty for toolbar-only commands
    QString prompt; // empty: none
};

class CommandRouter : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(unsigned id)>;
    using UpdateHandler = std::function<void(CommandUi& ui)>;

    explicit CommandRouter(QObject* parent = nullptr);
    ~CommandRouter() override;

    // Registers the command (again: updates text and prompt) and returns its action.
    QAction* add(const CommandInfo& info);
    QAction* action(unsigned id) const; // null for an unknown id
    const CommandInfo* info(unsigned id) const;

    // Binding a handler enables the commands it serves that have no update handler;
    // update handlers first run at the next updateActions().
    void on(unsigned id, Handler handler);
    void onRange(unsigned first, unsigned last, Handler handler);
    void onUpdate(unsigned id, UpdateHandler handler);
    void onUpdateRange(unsigned first, unsigned last, UpdateHandler handler);

    bool hasHandler(unsigned id) const;
    // Runs the update handler (or the default: enabled when handled) for `id`.
    CommandUi state(unsigned id) const;
    // Runs the command when it is enabled and the router is not held; false when
    // nothing ran.
    bool execute(unsigned id);

    // While held (a command waits for something with the window still live),
    // execute() runs nothing; the commands keep their look.
    void setHeld(bool held) { m_held = held; }
    bool held() const { return m_held; }

    // Applies state() to every action: done before a menu opens, after each
    // command and whenever the frame says its state may have changed.
    void updateActions();
    // Makes the menu's actions current each time it is about to show.
    void watch(QMenu* menu);

    // An action for a command added to a menu at run time (the Create menu's
    // types): text as given, routed like the others.
    QAction* dynamicAction(unsigned id, const QString& text, QObject* owner);

signals:
    // The status-bar prompt of the command under the pointer, or "" when none (and
    // when a watched menu closes). A QMainWindow shows the actions' status tips by
    // itself; only a frame without one needs to connect this to its status bar.
    void promptChanged(const QString& prompt);

private:
    const Handler* handlerFor(unsigned id) const;
    const UpdateHandler* updateHandlerFor(unsigned id) const;
    void apply(QAction* action, unsigned id) const;
    void applyDefaults();

    struct Range
    {
        unsigned first;
        unsigned last;
    };
    std::map<unsigned, CommandInfo> m_infos;
    std::map<unsigned, QAction*> m_actions;
    std::map<unsigned, Handler> m_handlers;
    std::vector<std::pair<Range, Handler>> m_rangeHandlers;
    std::map<unsigned, UpdateHandler> m_updateHandlers;
    std::vector<std::pair<Range, UpdateHandler>> m_rangeUpdateHandlers;
    // Actions made by dynamicAction(); their owners delete them.
    std::vector<std::pair<unsigned, QPointer<QAction>>> m_dynamicActions;
    bool m_held = false;
};

// The menu text without its mnemonic marks and accelerator: "&S&top Monitor" ->
// "Stop Monitor", "Save &As...\tCtrl+S" -> "Save As...", "&&" -> "&".
QString PlainText(const QString& menuText);

// Gives every button of the tool bar the accessible name of its command: the plain
// menu text, or the tool tip for a command that has no menu text.
void NameToolButtons(QToolBar* toolBar);

} // namespace ospreon::ui
