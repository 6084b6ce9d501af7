#pragma once
// Ids of the program's resources and of the controls in its dialogs.

// Strings
#define IDS_WINSOCK_INIT_FAILED   103
#define IDS_APP_TITLE             104
#define IDS_LOW_RESOURCES         105
#define IDS_PLAYERS_FORMAT        106
#define IDS_GAMETYPE_FFA          107  // 107..114: game types 0..7
#define IDS_GAMETYPE_HARVESTER    114
#define IDS_COLUMN_ADDRESS        115  // 115..120: list column headings
#define IDS_COLUMN_SERVERNAME     120
#define IDS_NEW_SERVER_FORMAT     121
#define IDS_NOT_AVAILABLE         122
#define IDS_NO_TRAY_HINT          140  // one line on standard error: no tray
#define IDS_SERVERLIST_NAME       141  // the server list's accessible name
#define IDS_NO_PLAYERS            150  // 150..152: a row's tool tip of players
#define IDS_NO_ANSWER             151
#define IDS_PLAYER_LINE           152
#define IDS_TIP_GAME_MAP          153  // 153..154: the server lines above the players
#define IDS_TIP_PING              154
#define IDS_SETTINGS_NOT_STORED   160  // a save that failed: the file, and why

// Dialogs
#define IDD_SERVERLIST            102
#define IDD_PREFERENCES           130

// Icons
#define IDI_SERVERS               128
#define IDI_NOSERVERS             129

// Sounds
#define IDR_NEWSERVER_WAVE        129

// Controls of the server list window
#define IDC_HIDE                  1001
#define IDC_FIGHT                 1003
#define IDC_SERVERLIST            1004
#define IDC_PREFERENCES           1006
#define IDC_HOMEPAGE              1013

// Controls of the preferences dialog
#define IDC_NOTIFY_FULL           1005
#define IDC_NOTIFY_EMPTY          1006
#define IDC_SOUNDS                1007
#define IDC_TOOLTIP               1008
#define IDC_RESOLVE               1009
#define IDC_DELAY                 1011
#define IDC_DELAY_LABEL           1012

#define IDC_STATIC                (-1)
