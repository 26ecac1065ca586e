// Resource and command numbers of the version checker.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_VERPROBE_DIALOG 102
#define IDC_LIST_PRODUCTS 1002
#define IDC_EXIT 1003
#define IDC_DOWNLOAD_LATEST 1004
// The About item of the window menu (its low four bits are free for the system).
#define IDM_ABOUTBOX 0x0010
