/*
 * Keeps one QAction per registered command id and sends its triggers to execute. execute finds the
 * handler, the exact id first and then the latest matching range, and checks state before running
 * it. state asks the update handler, or else enables a command only when it has a handler. apply
 * copies that state onto an action. Binding a handler reapplies state only to actions without an
 * update handler, while updateActions reapplies it to every action, run-time ones included, after
 * each command that runs and before a watched menu shows. PlainText strips the menu markup for
 * tool tips and accessible names.
 */
#include "console/ui/command_router.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

namespace ospreon::ui {

namespace {

bool InRange(unsigned id, unsigned first, unsigned last)
{
    // Both ends are inclusive: a range from 100 to 105 holds both 100 and 105.
    return id >= first && id <= last;
}

QString CommandObjectName(unsigned id)
{
    return QStringLiteral("command-%1").arg(id);
}

// The handler bound to `id` itself, else the one of the latest range holding it
// (a later binding overrides an earlier one); null when none.
template <class ById, class Ranges>
const typename ById::mapped_type* FindHandler(const ById& byId, const Ranges& ranges, unsigned id)
{
    if (const auto found = byId.find(id); found != byId.end()) {
        return &found->second;
    }
    // The ranges are searched from the back: with 100-199 bound before 150-159, id 155 gets the
    // second handler and id 120 the first.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        if (InRange(id, it->first.first, it->first.last)) {
            return &it->second;
        }
    }
    return nullptr;
}

} // namespace

CommandRouter::CommandRouter(QObject* parent) : QObject(parent) {}

CommandRouter::~CommandRouter() = default;

QAction* CommandRouter::add(const CommandInfo& info)
{
    m_infos[info.id] = info;
    QAction*& action = m_actions[info.id];
    // The action is made once per id and reused on a later add, so its connections are never
    // doubled; the triggered lambda holds the id by value.
    if (!action) {
        action = new QAction(this);
        action->setObjectName(CommandObjectName(info.id));
        const unsigned id = info.id;
        connect(action, &QAction::triggered, this, [this, id] { execute(id); });
        // The status tip is read when the pointer hovers, so a later add that changes the prompt
        // takes effect at once.
        connect(action, &QAction::hovered, this,
                [this, action] { emit promptChanged(action->statusTip()); });
    }
    action->setText(info.text);
    // "status-bar text\ntool tip"; without a tool tip part the tip is the plain text.
    const qsizetype newline = info.prompt.indexOf(QLatin1Char('\n'));
    action->setStatusTip(newline < 0 ? info.prompt : info.prompt.left(newline));
    // A prompt of "Stop\nStop the monitor" gives the status tip "Stop" and the tool tip "Stop the
    // monitor"; with no newline, the text "&Save\tCtrl+S" gives the tool tip "Save".
    action->setToolTip(newline < 0 ? PlainText(info.text) : info.prompt.mid(newline + 1));
    if (!updateHandlerFor(info.id)) {
        apply(action, info.id);
    }
    return action;
}

QAction* CommandRouter::action(unsigned id) const
{
    const auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second;
}

const CommandInfo* CommandRouter::info(unsigned id) const
{
    const auto found = m_infos.find(id);
    return found == m_infos.end() ? nullptr : &found->second;
}

void CommandRouter::on(unsigned id, Handler handler)
{
    // A second on() for the same id replaces the first handler.
    m_handlers[id] = std::move(handler);
    applyDefaults();
}

void CommandRouter::onRange(unsigned first, unsigned last, Handler handler)
{
    m_rangeHandlers.push_back({Range{first, last}, std::move(handler)});
    applyDefaults();
}

void CommandRouter::onUpdate(unsigned id, UpdateHandler handler)
{
    m_updateHandlers[id] = std::move(handler);
}

void CommandRouter::onUpdateRange(unsigned first, unsigned last, UpdateHandler handler)
{
    m_rangeUpdateHandlers.push_back({Range{first, last}, std::move(handler)});
}

const CommandRouter::Handler* CommandRouter::handlerFor(unsigned id) const
{
    return FindHandler(m_handlers, m_rangeHandlers, id);
}

const CommandRouter::UpdateHandler* CommandRouter::updateHandlerFor(unsigned id) const
{
    return FindHandler(m_updateHandlers, m_rangeUpdateHandlers, id);
}

bool CommandRouter::hasHandler(unsigned id) const
{
    return handlerFor(id) != nullptr;
}

CommandUi CommandRouter::state(unsigned id) const
{
    // CommandUi starts out enabled, so an update handler that never calls Enable leaves the
    // command enabled.
    CommandUi ui(id);
    if (const UpdateHandler* update = updateHandlerFor(id)) {
        (*update)(ui);
    } else {
        ui.Enable(hasHandler(id));
    }
    return ui;
}

bool CommandRouter::execute(unsigned id)
{
    const Handler* handler = handlerFor(id);
    // The update handler runs here as well, so a command it disables cannot run from a shortcut or
    // a test either.
    if (m_held || !handler || !state(id).enabled()) {
        return false;
    }
    // A copy: the handler may bind other handlers, which may move this one.
    const Handler run = *handler;
    run(id);
    updateActions();
    return true;
}

void CommandRouter::apply(QAction* action, unsigned id) const
{
    const CommandUi ui = state(id);
    action->setEnabled(ui.enabled());
    // Checkable is only ever switched on: once an update handler has called SetCheck, the action
    // stays checkable.
    if (ui.checkable()) {
        action->setCheckable(true);
        action->setChecked(ui.checked());
    }
}

void CommandRouter::applyDefaults()
{
    // Only where no update handler decides: binding runs none of the frame's code.
    for (const auto& [id, action] : m_actions) {
        if (!updateHandlerFor(id)) {
            apply(action, id);
        }
    }
}

void CommandRouter::updateActions()
{
    for (const auto& [id, action] : m_actions) {
        apply(action, id);
    }
    // Run-time actions whose owners have deleted them read null through their QPointer and are
    // dropped before the rest are applied.
    std::erase_if(m_dynamicActions, [](const auto& entry) { return entry.second.isNull(); });
    for (const auto& [id, action] : m_dynamicActions) {
        apply(action, id);
    }
}

void CommandRouter::watch(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, &CommandRouter::updateActions);
    connect(menu, &QMenu::aboutToHide, this, [this] { emit promptChanged(QString()); });
}

QAction* CommandRouter::dynamicAction(unsigned id, const QString& text, QObject* owner)
{
    auto* action = new QAction(text, owner);
    action->setObjectName(CommandObjectName(id));
    connect(action, &QAction::triggered, this, [this, id] { execute(id); });
    connect(action, &QAction::hovered, this,
            [this, action] { emit promptChanged(action->statusTip()); });
    // These are kept apart from m_actions, so action(id) still returns the registered action, and
    // several run-time actions may share one id.
    m_dynamicActions.emplace_back(id, action);
    apply(action, id);
    return action;
}

QString PlainText(const QString& menuText)
{
    QString plain;
    plain.reserve(menuText.size());
    for (qsizetype i = 0; i < menuText.size(); ++i) {
        const QChar c = menuText[i];
        // Everything from a tab onward is the accelerator and is cut.
        if (c == QLatin1Char('\t')) {
            break;
        }
        // A single & is dropped and the character after it is kept; a trailing & is dropped too,
        // so "Exit&" gives "Exit".
        if (c == QLatin1Char('&')) {
            if (i + 1 < menuText.size() && menuText[i + 1] == QLatin1Char('&')) {
                plain += c;
                ++i;
            }
            continue;
        }
        plain += c;
    }
    return plain;
}

void NameToolButtons(QToolBar* toolBar)
{
    for (QAction* action : toolBar->actions()) {
        QWidget* button = toolBar->widgetForAction(action);
        // Separators and actions that have no button widget are skipped.
        if (!button || action->isSeparator()) {
            continue;
        }
        const QString text = PlainText(action->text());
        button->setAccessibleName(text.isEmpty() ? action->toolTip() : text);
    }
}

} // namespace ospreon::ui
