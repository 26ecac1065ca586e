// Resource and command ids of the main view: its form, toolbars, pictures, context menus and
// the commands of the task list and the preview player.
#pragma once

// The form and its placeholders.
#define IDD_QV_MAIN_VIEW 431
#define IDC_QV_MAIN_SEEK_PLACE 1001
#define IDC_QV_MAIN_PANES_PLACE 1002
#define IDC_QV_MAIN_THUMBS_PLACE 1003
#define IDC_QV_MAIN_TASKBAR_PLACE 1004
#define IDC_QV_MAIN_LIST 1005
#define IDC_QV_MAIN_PANEL 1006
#define IDC_QV_MAIN_VIDEO 1022
#define IDC_QV_MAIN_PLAYERBAR_PLACE 1023
#define IDC_QV_MAIN_TIME 1026

// Context menus: general, selection (with and without iTunes).
#define IDR_QV_MENU_GENERAL 1006
#define IDR_QV_MENU_SELECTED 1007
#define IDR_QV_MENU_SELECTED_NO_ITUNES 1008

// Toolbars (toolbar and bitmap resources of the same ids) and their hot pictures.
#define IDR_QV_TASK_BAR 1144
#define IDR_QV_PLAYER_BAR 1146
#define IDR_QV_SEEK_BAR 1147
#define IDR_QV_LAUNCH_FILES 32844
#define IDR_QV_LAUNCH_DVD 32845
#define IDR_QV_LAUNCH_FILES_HOT 32846
#define IDR_QV_LAUNCH_DVD_HOT 32847
#define IDR_QV_LAUNCH_FOLDER 32848
#define IDR_QV_LAUNCH_FOLDER_HOT 32849

// Pictures: the details list's type and status images, the panel's web-site button.
#define IDB_QV_TASK_TYPES 2001
#define IDB_QV_TASK_STATES 2002
#define IDB_QV_PANEL_VISIT 43435

// Bar windows.
#define IDW_QV_PLAYER_BAR 0xE904
#define IDW_QV_SEEK_BAR 0xE941
#define IDW_QV_LAUNCH_FILES 0xE812
#define IDW_QV_LAUNCH_FOLDER 0xE813

// Commands of the task list.
#define ID_QV_SELECT_ALL 34001
#define ID_QV_INVERT_SELECTION 34002
#define ID_QV_REMOVE 34003
#define ID_QV_MOVE_UP 34004
#define ID_QV_MOVE_DOWN 34005
#define ID_QV_MOVE_TOP 34006
#define ID_QV_MOVE_BOTTOM 34007
#define ID_QV_RENAME 34008

// Commands of the preview player.
#define ID_QV_PLAYER_PLAY 40001
#define ID_QV_PLAYER_PAUSE 40002
#define ID_QV_PLAYER_STOP 40003
#define ID_QV_PLAYER_PLAY_SOURCE 40004
#define ID_QV_PLAYER_MUTE 40005
#define ID_QV_PLAYER_MUTED_IMAGE 40006
#define ID_QV_PLAYER_VOLUME 40007
#define ID_QV_PLAYER_SEEK 40008
