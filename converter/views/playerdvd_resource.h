// Resource ids of the player controls, the DVD source views and the DVD chapter selection
// dialog.
#pragma once

// DVD source views: contents (titles and chapters), features (audio and subtitles), and the view
// holding both with a preview player.
#define IDD_QV_DVD_CONTENTS 380
#define IDD_QV_DVD_FEATURES 381
#define IDD_QV_DVD_SOURCE 382
#define IDC_QV_DVD_ENTIRE 1012
#define IDC_QV_DVD_MAIN_MOVIE 1016
#define IDC_QV_DVD_TREE 1017
#define IDC_QV_DVD_SELECT_NONE 1021
#define IDC_QV_DVD_AUDIO_LIST 1018
#define IDC_QV_DVD_SUBTITLES_LIST 1019
#define IDC_QV_DVD_SUBPICTURE 1020
#define IDC_QV_DVD_TAB 1021
#define IDC_QV_DVD_VIDEO 1022
#define IDC_QV_DVD_PLAYER_BAR 1023
#define IDC_QV_DVD_SEEK_BAR 1024
#define IDC_QV_DVD_TIME 1026

// The DVD chapter selection dialog.
#define IDD_QV_DVD_CHAPTERS 3208
#define IDC_QV_DVD_SPLIT 1018
#define IDC_QV_DVD_VIEW_PLACE 1019

// The DVD preview toolbars (toolbar and bitmap resources of the same ids) and their windows.
#define IDR_QV_DVD_PLAYER_BAR 1140
#define IDR_QV_DVD_SEEK_BAR 1141
#define IDW_QV_DVD_PLAYER_BAR 59668
#define IDW_QV_DVD_SEEK_BAR 59669
#define ID_QV_DVD_PLAY 41001
#define ID_QV_DVD_PAUSE 41002
#define ID_QV_DVD_STOP 41003
#define ID_QV_DVD_RESTART 41004
#define ID_QV_DVD_MUTE 41005
#define ID_QV_DVD_MUTED_IMAGE 41006
#define ID_QV_DVD_VOLUME 41007
#define ID_QV_DVD_SEEK 41008

// The check boxes of the contents tree: blank, unchecked, checked, partly checked (13 x 13).
#define IDB_QV_DVD_TREE_STATES 11017

// The tab names.
#define IDS_QV_DVD_CONTENTS_PAGE 11018
#define IDS_QV_DVD_FEATURES_PAGE 11019
