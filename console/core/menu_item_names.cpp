/*
 * Gives menu commands whose text holds two or more mnemonic marks an accessibility object of their
 * own, named by that text passed through ui::PlainText. InstallMenuItemNames registers Factory
 * once with QAccessible. Qt then asks Factory for objects, and Factory passes QActions to
 * MenuItemAccessible, which filters them. Each MenuItem reports a menu item with no children. It
 * takes its place, state and window from the menu it shows in, and offers one press action that
 * closes that menu and triggers the command.
 */
#include "console/core/menu_item_names.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

#include "console/ui/command_router.h"

namespace ospreon::console {

namespace {

// How many mnemonic marks a text has ("&&" is a plain "&").
int Marks(const QString& text)
{
    // For example, "&File && &Edit" counts 2, because the "&&" pair is skipped whole. A lone "&"
    // as the last character is never counted, since it has no character after it.
    int marks = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            ++marks;
        ++i;
    }
    return marks;
}

class MenuItem final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    explicit MenuItem(QAction* action) : m_action(action) {}

    // The QPointer turns null once the action is destroyed, and every method then answers empty.
    bool isValid() const override { return m_action; }
    QObject* object() const override { return m_action; }
    QWindow* window() const override
    {
        QMenu* owner = menu();
        return owner && owner->window() ? owner->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(menu());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (!m_action)
            return {};
        switch (t) {
        case QAccessible::Name:
            return ui::PlainText(m_action->text());
        case QAccessible::Accelerator:
            return m_action->shortcut().toString(QKeySequence::NativeText);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        QMenu* owner = menu();
        if (!owner || !m_action)
            return {};
        const QRect local = owner->actionGeometry(m_action);
        // actionGeometry is in the menu's coordinates; the top-left corner is mapped to the
        // screen, and the size is kept.
        return QRect(owner->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        QMenu* owner = menu();
        // An item whose menu is closed reports only invisible, with no enabled, focus or check
        // state.
        if (!m_action || !owner || !owner->isVisible()) {
            state.invisible = true;
            return state;
        }
        state.focusable = true;
        state.disabled = !m_action->isEnabled();
        // The focused item is the menu's current highlighted action.
        state.focused = owner->activeAction() == m_action;
        state.checkable = m_action->isCheckable();
        state.checked = m_action->isChecked();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override
    {
        // A disabled item offers no action, and doAction below ignores it too.
        return m_action && m_action->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        if (name != pressAction() || !m_action || !m_action->isEnabled())
            return;
        // As a click: the open menu closes, then the command runs.
        if (QMenu* owner = menu(); owner && owner->isVisible())
            owner->hide();
        m_action->trigger();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The menu the item shows in: the open one, else the first that holds it.
    QMenu* menu() const
    {
        if (!m_action)
            return nullptr;
        QMenu* first = nullptr;
        // associatedObjects also lists widgets that are not menus, and these are skipped; a shown
        // menu is preferred over the first one found.
        for (QObject* holder : m_action->associatedObjects()) {
            auto* owner = qobject_cast<QMenu*>(holder);
            if (!owner)
                continue;
            if (owner->isVisible())
                return owner;
            if (!first)
                first = owner;
        }
        return first;
    }

    QPointer<QAction> m_action;
};

QAccessibleInterface* Factory(const QString&, QObject* object)
{
    auto* action = qobject_cast<QAction*>(object);
    return action ? MenuItemAccessible(action) : nullptr;
}

} // namespace

QAccessibleInterface* MenuItemAccessible(QAction* action)
{
    // Separators, items that open a submenu, and texts with fewer than two marks get null, so Qt
    // falls back to its other factories and built-in interfaces.
    if (!action || action->isSeparator() || action->menu() || Marks(action->text()) < 2)
        return nullptr;
    return new MenuItem(action);
}

void InstallMenuItemNames()
{
    // The static's initializer runs only once, even across threads, so repeated calls install the
    // factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

} // namespace ospreon::console
