// The audio compression manager's format chooser and metrics.
//
// The chooser lists the PCM formats of this platform's converters (8 to 48 kHz, 8 and 16 bits,
// mono and stereo, and the caller's own format with ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT) as
// far as fdwEnum and pwfxEnum let them; no wave hardware stands behind ACM_FORMATENUMF_HARDWARE
// and ACM_FORMATENUMF_INPUT here, so a caller that knows its device narrows the list with the
// hook. The hook (ACMFORMATCHOOSE_STYLEF_ENABLEHOOK) gets WM_INITDIALOG with lCustData before
// the list is filled, then MM_ACM_FORMATCHOOSE with FORMATCHOOSE_FORMAT_VERIFY and the
// LPWAVEFORMATEX of each candidate (TRUE keeps it), and every later dialog message first (TRUE:
// handled). The dialog's controls are the format tag and format combo boxes.
#pragma once

#include <mmreg.h>
#include <windows.h>

#ifndef MMSYSERR_NOERROR
typedef UINT MMRESULT;
#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NOMEM 7
#define MMSYSERR_NOTSUPPORTED 8
#define MMSYSERR_INVALFLAG 10
#define MMSYSERR_INVALPARAM 11
#endif

#define ACMERR_BASE 512
#define ACMERR_NOTPOSSIBLE (ACMERR_BASE + 0)
#define ACMERR_BUSY (ACMERR_BASE + 1)
#define ACMERR_UNPREPARED (ACMERR_BASE + 2)
#define ACMERR_CANCELED (ACMERR_BASE + 3)

DECLARE_HANDLE(HACMOBJ);

// ---- metrics ----
#define ACM_METRIC_MAX_SIZE_FORMAT 50
// ACM_METRIC_MAX_SIZE_FORMAT (hao null): the largest format any converter here knows, a DWORD.
MMRESULT acmMetrics(HACMOBJ hao, UINT uMetric, LPVOID pMetric);

// ---- enumeration flags ----
#define ACM_FORMATENUMF_WFORMATTAG 0x00010000L
#define ACM_FORMATENUMF_NCHANNELS 0x00020000L
#define ACM_FORMATENUMF_NSAMPLESPERSEC 0x00040000L
#define ACM_FORMATENUMF_WBITSPERSAMPLE 0x00080000L
#define ACM_FORMATENUMF_CONVERT 0x00100000L
#define ACM_FORMATENUMF_SUGGEST 0x00200000L
#define ACM_FORMATENUMF_HARDWARE 0x00400000L
#define ACM_FORMATENUMF_INPUT 0x00800000L
#define ACM_FORMATENUMF_OUTPUT 0x01000000L

// ---- the chooser ----
#define ACMFORMATCHOOSE_STYLEF_SHOWHELP 0x00000004L
#define ACMFORMATCHOOSE_STYLEF_ENABLEHOOK 0x00000008L
#define ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATE 0x00000010L
#define ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATEHANDLE 0x00000020L
#define ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT 0x00000040L
#define ACMFORMATCHOOSE_STYLEF_CONTEXTHELP 0x00000080L

#define ACMFORMATTAGDETAILS_FORMATTAG_CHARS 48
#define ACMFORMATDETAILS_FORMAT_CHARS 128

#define MM_ACM_FORMATCHOOSE 0x8000
#define FORMATCHOOSE_FORMATTAG_VERIFY 0x00
#define FORMATCHOOSE_FORMAT_VERIFY 0x01
#define FORMATCHOOSE_CUSTOM_VERIFY 0x02

#define DLG_ACMFORMATCHOOSE_ID 70
#define IDD_ACMFORMATCHOOSE_BTN_HELP 9
#define IDD_ACMFORMATCHOOSE_CMB_CUSTOM 100
#define IDD_ACMFORMATCHOOSE_CMB_FORMATTAG 101
#define IDD_ACMFORMATCHOOSE_CMB_FORMAT 102

typedef UINT(CALLBACK* ACMFORMATCHOOSEHOOKPROCW)(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

typedef struct tACMFORMATCHOOSEW {
  DWORD cbStruct;
  DWORD fdwStyle;
  HWND hwndOwner;
  LPWAVEFORMATEX pwfx;  // in: the first selection (INITTOWFXSTRUCT); out: the chosen format
  DWORD cbwfx;          // bytes at pwfx
  LPCWSTR pszTitle;     // null: "Sound Selection"
  WCHAR szFormatTag[ACMFORMATTAGDETAILS_FORMATTAG_CHARS];
  WCHAR szFormat[ACMFORMATDETAILS_FORMAT_CHARS];
  LPWSTR pszName;  // named formats are not kept here: cleared when chosen
  DWORD cchName;
  DWORD fdwEnum;
  LPWAVEFORMATEX pwfxEnum;  // the values the WFORMATTAG, NCHANNELS, ... flags restrict to
  HINSTANCE hInstance;
  LPCWSTR pszTemplateName;
  LPARAM lCustData;
  ACMFORMATCHOOSEHOOKPROCW pfnHook;
} ACMFORMATCHOOSEW, *PACMFORMATCHOOSEW, *LPACMFORMATCHOOSEW;

// Runs the chooser modally over hwndOwner. MMSYSERR_NOERROR with the chosen format in pwfx and
// its texts in szFormatTag and szFormat; ACMERR_CANCELED when cancelled (pwfx unchanged);
// MMSYSERR_INVALPARAM for a bad structure, ACMERR_NOTPOSSIBLE when pwfx cannot hold a format;
// MMSYSERR_NOTSUPPORTED for a caller's template; MMSYSERR_ERROR when the dialog cannot be made.
MMRESULT acmFormatChooseW(LPACMFORMATCHOOSEW pafmtc);
