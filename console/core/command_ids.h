#pragma once
// The console's command ids: menu items and toolbar buttons are routed by these.

namespace ospreon::console {

enum CommandId : unsigned
{
    ID_STOP_MONITOR = 32770,
    ID_VIEW_SETTINGS_WINDOW = 32772,
    ID_VIEW_EXPLORER_BAR = 32773,
    ID_NEW_MONITOR = 32777,
    ID_DELETE_MONITOR = 32778,
    ID_START_MONITOR = 32779,
    ID_SAVE_MONITOR = 32780,
    ID_IMPORT_MONITORS = 32786,
    ID_EXPORT_MONITORS = 32787,
    ID_TEST_MONITOR = 32792,
    ID_REGISTER_TYPE = 32794,
    ID_UNREGISTER_TYPE = 32795,
    ID_OPTIONS = 32796,
    ID_LOG_FILE = 32797,
    ID_UPDATES = 32798,
    ID_REFRESH = 32799,

    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_VIEW_SMALLICON = 59408,
    ID_VIEW_LARGEICON = 59409,
    ID_VIEW_LIST = 59410,
    ID_VIEW_DETAILS = 59411,
    ID_VIEW_LINEUP = 59412,
    ID_VIEW_BYNAME = 59413,

    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_INDEX = 57670,

    ID_CREATE_FIRST = 60000, // the create-monitor commands, one per monitor type
    ID_CREATE_MAILBOXWARDEN = 60000,
    ID_CREATE_RELAYWARDEN = 60001,
    ID_CREATE_PAGEWARDEN = 60002,
    ID_CREATE_DAEMONWARDEN = 60003,
    ID_CREATE_VOLUMEWARDEN = 60004,
    ID_CREATE_LOADWARDEN = 60005,
    ID_CREATE_RAMWARDEN = 60006,
    ID_CREATE_LAST = 60100,
};

// The list window's refresh timer.
inline constexpr int kRefreshTimer = 2;
inline constexpr int kRefreshPeriodMs = 10000;

} // namespace ospreon::console
