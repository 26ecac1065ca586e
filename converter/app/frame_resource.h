// Resource and command ids of the main frame, its menu bar, its status bar and the command
// handler; the views send the same command ids to the main window.
#pragma once

#include <afxwin.h>

// The frame's menu, icon, title and accelerators.
#define IDR_QVCONV_MAINFRAME 128

// Status bar: the overall progress pane.
#define ID_QVCONV_PROGRESS_PANE 102

// The result message's icons and the completion sound.
#define IDB_QVCONV_RESULT_OK 32841
#define IDB_QVCONV_RESULT_FAILED 32842
#define IDR_QVCONV_COMPLETION_SOUND 24050

// Per-task buttons of the task items (the same commands as the menus' of the same meaning).
#define ID_QVCONV_TASK_PLAY_SOURCE 16001
#define ID_QVCONV_TASK_REMOVE 16002
#define ID_QVCONV_TASK_ITUNES 16003
#define ID_QVCONV_TASK_EDIT_DVD 16004
#define ID_QVCONV_TASK_RENAME 16005
#define ID_QVCONV_TASK_PLAY_TARGET 16006

// Commands.
#define ID_QVCONV_ADD_FILES 31014
#define ID_QVCONV_ADD_FOLDER 31015
#define ID_QVCONV_ADD_DVD 31016
#define ID_QVCONV_PREFERENCES 31017
#define ID_QVCONV_TURN_OFF_WHEN_DONE 31021
#define ID_QVCONV_EDIT_DVD_PLAYLIST 31022
#define ID_QVCONV_INSERT_COMPLETED_ITUNES 31023
#define ID_QVCONV_CONVERT 31025
#define ID_QVCONV_STOP 31026
#define ID_QVCONV_PAUSE 31027
#define ID_QVCONV_RESUME 31028
#define ID_QVCONV_SCHEDULE 31029
#define ID_QVCONV_PLAY_TARGET 31030
#define ID_QVCONV_PLAY_SOURCE 31031
#define ID_QVCONV_TARGET_INFO 31032
#define ID_QVCONV_SOURCE_INFO 31033
#define ID_QVCONV_INSERT_SELECTED_ITUNES 31034
#define ID_QVCONV_AUTO_INSERT_ITUNES 31035
#define ID_QVCONV_VISIT_ONLINE 32005
#define ID_QVCONV_CHECK_UPDATES 32015
#define ID_QVCONV_LIST_DETAILS 33109
#define ID_QVCONV_LIST_THUMBNAILS 33110
#define ID_QVCONV_TASK_PROPERTIES 33111
#define ID_QVCONV_SUPPORT_FORUMS 41048
#define ID_QVCONV_FAQ 41049
#define ID_QVCONV_SUPPORT_TICKET 41050

// The class library's commands the frame's menu carries.
#define ID_QVCONV_APP_ABOUT 57664
#define ID_QVCONV_APP_EXIT 57665
#define ID_QVCONV_HELP_CONTENTS 57667
#define ID_QVCONV_CONTEXT_HELP 57669
#define ID_QVCONV_HELP 57670
#define ID_QVCONV_DEFAULT_HELP 57671

// The drive dialog's template for DVDs, its "&Select Chapters..." result, and the chapter
// dialog's per-chapter check box.
#define IDD_QVCONV_SELECT_DVD 3106
#define IDC_QVCONV_SELECT_CHAPTERS 100
#define IDC_QVCONV_CHAPTER_PER_FILE 1018
