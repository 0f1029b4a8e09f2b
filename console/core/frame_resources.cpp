/*
 * Holds the frame's menu bar, toolbar buttons, the Views drop-down and the commands that have no
 * menu item as static tables, each built on its first call and returned by reference for the rest
 * of the run. Menu items and the other commands share one shape (id, text, prompt), and an id of 0
 * in a menu is a separator. The frame hands these entries to its command router, so a command
 * listed here in two places works through one action.
 */
#include "console/core/frame_resources.h"

#include "console/core/command_ids.h"

namespace ospreon::console {

namespace {

// The framework's own prompts for the commands it implements.
const QString kExitPrompt = QStringLiteral("Quit the application; prompts to save documents\nExit");
// These prompts hold a longer description, a newline, then a short title; the other prompts here
// are one plain line.
const QString kToolbarPrompt = QStringLiteral("Show or hide the toolbar\nToggle ToolBar");
const QString kStatusBarPrompt = QStringLiteral("Show or hide the status bar\nToggle StatusBar");
const QString kListPrompt = QStringLiteral("Display items in a list\nList");
const QString kDetailsPrompt =
    QStringLiteral("Display detailed information about each item\nDetails");
const QString kAboutPrompt =
    QStringLiteral("Display program information, version number and copyright\nAbout");

} // namespace

// Menus in menu-bar order, and each menu's items in display order. An empty `{}` entry
// value-initialises its id to 0 and so becomes a separator. An empty prompt `{}` gives the item no
// prompt.
const std::vector<MenuSpec>& MainMenus()
{
    // A function-local static is built once, on the first call, and C++ makes that first build
    // thread-safe; the returned reference stays valid until the program ends.
    static const std::vector<MenuSpec> menus{
        {QStringLiteral("&File"),
         {
             {ID_SAVE_MONITOR, QStringLiteral("&Save Monitor"),
              QStringLiteral("Save the selected monitor's parameters")},
             {ID_DELETE_MONITOR, QStringLiteral("Delete Current Monitor"),
              QStringLiteral("Delete all selected monitors")},
             {},
             {ID_REGISTER_TYPE, QStringLiteral("Register Monitor Type"),
              QStringLiteral("register new monitor type")},
             {ID_UNREGISTER_TYPE, QStringLiteral("UnRegister Monitor Type"),
              QStringLiteral("Un-register a montior type")},
             {},
             {ID_IMPORT_MONITORS, QStringLiteral("Import Monitors From File"), {}},
             {ID_EXPORT_MONITORS, QStringLiteral("Export Monitors To File"), {}},
             {},
             {ID_APP_EXIT, QStringLiteral("E&xit"), kExitPrompt},
         }},
        {QStringLiteral("&Control"),
         {
             {ID_START_MONITOR, QStringLiteral("&Start Monitor"),
              QStringLiteral("start all selected monitors")},
             {ID_STOP_MONITOR, QStringLiteral("&S&top Monitor"),
              QStringLiteral("Stop all seleted monitors")},
             {},
             {ID_TEST_MONITOR, QStringLiteral("Test &Monitor"),
              QStringLiteral("Test selected monitor")},
         }},
        {QStringLiteral("&View"),
         {
             {ID_VIEW_TOOLBAR, QStringLiteral("&Toolbar"), kToolbarPrompt},
             {ID_VIEW_STATUS_BAR, QStringLiteral("&Status Bar"), kStatusBarPrompt},
             {},
             {ID_VIEW_LIST, QStringLiteral("&List"), kListPrompt},
             {ID_VIEW_DETAILS, QStringLiteral("&Details"), kDetailsPrompt},
             {},
             {ID_OPTIONS, QStringLiteral("&Options..."), QStringLiteral("ospreon settings")},
             {ID_LOG_FILE, QStringLiteral("Log &File"), QStringLiteral("view log file")},
             {ID_VIEW_SETTINGS_WINDOW, QStringLiteral("Setting Window"),
              QStringLiteral("View or hide parameter setting window")},
         }},
        {QStringLiteral("C&reate"),
         {
             {ID_CREATE_MAILBOXWARDEN, QStringLiteral("Mailboxwarden"), {}},
             {ID_CREATE_RELAYWARDEN, QStringLiteral("Relaywarden"), {}},
             {ID_CREATE_PAGEWARDEN, QStringLiteral("Pagewarden"), {}},
         }},
        {QStringLiteral("&Help"),
         {
             {ID_APP_ABOUT, QStringLiteral("&About Ospreon ..."), kAboutPrompt},
             {ID_UPDATES, QStringLiteral("Ospreon &Updates"),
              QStringLiteral("check to see if any update files are available")},
             {ID_HELP_INDEX, QStringLiteral("&Help"), QStringLiteral("Show Reference Book")},
         }},
    };
    // The Create menu's three items are placeholders: the frame skips them and refills that menu
    // from type discovery each time it opens.
    return menus;
}

// Registered with the router but put in no menu, so toolbar buttons, shortcuts and code that looks
// up these ids still find an action and its prompt.
const std::vector<ui::CommandInfo>& OtherCommands()
{
    // The six numbered entries have an empty text and carry only a prompt for their id.
    static const std::vector<ui::CommandInfo> commands{
        {ID_NEW_MONITOR, QStringLiteral("New"),
         QStringLiteral("Create new monitor, default is Pagewarden")},
        {ID_REFRESH, QStringLiteral("Refresh"), QStringLiteral("refresh all monitor status")},
        {ID_VIEW_EXPLORER_BAR, QStringLiteral("Explorer Bar"),
         QStringLiteral("Show or hide explorer bar\nToggle Explorer Bar")},
        {ID_VIEW_SMALLICON, QStringLiteral("S&mall Icons"),
         QStringLiteral("Display items by using small icons\nSmall Icons")},
        {ID_VIEW_LARGEICON, QStringLiteral("Lar&ge Icons"),
         QStringLiteral("Display items by using large icons\nLarge Icons")},
        {ID_VIEW_LINEUP, QStringLiteral("Arrange &Icons"),
         QStringLiteral("Arrange icons in a grid\nArrange Icons")},
        {ID_VIEW_BYNAME, QStringLiteral("By &Name"),
         QStringLiteral("Sort the icons alphabetically\nSort by Name")},
        {60001, {}, QStringLiteral("Create a SMTP monitor")},
        {60002, {}, QStringLiteral("Create a WEB monitor")},
        {60003, {}, QStringLiteral("Create a service status monitor")},
        {60004, {}, QStringLiteral("Create disk space monitor")},
        {60005, {}, QStringLiteral("Create CPU usage monitor")},
        {60006, {}, QStringLiteral("Create memory monitor")},
    };
    // The same vector each call, so callers may keep the reference.
    return commands;
}

// Order here is the toolbar's left-to-right order. The texts are the buttons' own and may differ
// from the menu labels ("Save", "Views"); the frame copies each command's prompt onto its button.
const std::vector<ToolButtonSpec>& ToolbarButtons()
{
    // The first entry must stay New: the New command pops its type menu under the toolbar's first
    // button.
    static const std::vector<ToolButtonSpec> buttons{
        {ID_NEW_MONITOR, QStringLiteral("New")},
        {ID_SAVE_MONITOR, QStringLiteral("Save")},
        {ID_DELETE_MONITOR, QStringLiteral("Delete")},
        {ID_START_MONITOR, QStringLiteral("Start")},
        {ID_STOP_MONITOR, QStringLiteral("Stop")},
        {ID_REFRESH, QStringLiteral("Refresh")},
        {ID_VIEW_SETTINGS_WINDOW, QStringLiteral("Views")},
    };
    return buttons;
}

// The ids of the Views button's drop-down; both also appear in the View menu, so the two show the
// same router actions and checks.
const std::vector<unsigned>& ViewsDropDown()
{
    static const std::vector<unsigned> items{ID_VIEW_LIST, ID_VIEW_DETAILS};
    return items;
}

} // namespace ospreon::console
