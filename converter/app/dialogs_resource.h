// Resource ids of the shell's dialogs: preferences, DVD drive or folder choice, scheduling and
// the wait for the scheduled start.
#pragma once

// Preferences: with iTunes and overwrite parts, with overwrite parts only, with neither.
#define IDD_PREFERENCES_ITUNES 207
#define IDD_PREFERENCES 209
#define IDD_PREFERENCES_SHORT 210
#define IDC_PREFS_INCLUDE_SUBFOLDERS 1002
#define IDC_PREFS_AUTO_DVD 1003
#define IDC_PREFS_PLAY_SOUND 1004
#define IDC_PREFS_SAVE_LOG 1006
#define IDC_PREFS_ITUNES_INSERT 1007
#define IDC_PREFS_ULTRA_RESIZE 1008
#define IDC_PREFS_NO_SCREEN_SAVER 1010
#define IDC_PREFS_OVERWRITE 1018
#define IDC_PREFS_ASK 1019
#define IDC_PREFS_RESET_WARNINGS 1020
#define IDC_PREFS_RENAME 1021
#define IDC_PREFS_WARNINGS 1022
#define IDC_PREFS_LOG_PATH 1023
#define IDC_PREFS_VIEW_LOG 1024

// The DVD drive or folder choice: with the folder and chapter choice, and without.
#define IDD_DVD_SELECT 3106
#define IDD_DVD_SELECT_DRIVES 3107
#define IDC_DVDSEL_LIST 1016
#define IDC_DVDSEL_FROM_FOLDER 1021
#define IDC_DVDSEL_FOLDER 1022
#define IDC_DVDSEL_CHAPTERS 300
#define IDC_DVDSEL_REFRESH 1124
// DoModal's answer for "&Select Chapters...".
#define IDR_DVDSEL_CHAPTERS 100

// Scheduling: with and without the overwrite choice; the wait for the start.
#define IDD_SCHEDULE 409
#define IDD_SCHEDULE_SHORT 410
#define IDC_SCHEDULE_TIME 1136
#define IDC_SCHEDULE_DATE 1137
#define IDC_SCHEDULE_OVERWRITE 1044
#define IDC_SCHEDULE_RENAME 1045
#define IDC_SCHEDULE_TURN_OFF 1047
#define IDD_JOBS_START_WAITING 450
#define IDC_WAITING_TEXT 1047
