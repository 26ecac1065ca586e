// Shell items and the common item dialog (IFileOpenDialog, IFileSaveDialog), shown with Qt's file
// dialog. Items here are file-system items: their parsing name is an absolute path.
//
// The dialog's events come in this order: once shown, OnFolderChange then OnTypeChange; while it
// runs, OnFolderChange (a folder entered), OnSelectionChange (the view's current item, or the
// file name typed), OnTypeChange (another filter); on OK, for a save dialog with
// FOS_OVERWRITEPROMPT and an existing file, OnOverwrite (FDEOR_DEFAULT asks the user), then
// OnFileOk (S_FALSE keeps the dialog open). Show answers HRESULT_FROM_WIN32(ERROR_CANCELLED)
// when cancelled. The file name edit and the filter list are those of the dialog while it runs:
// GetFileName, SetFileName, GetFileTypeIndex and GetCurrentSelection read and change them.
#pragma once

#include <objbase.h>

#include "win32/types.h"

struct IBindCtx;
struct IPropertyStore;
struct IPropertyDescriptionList;
struct IEnumShellItems;
struct IShellItemFilter;

typedef ULONG SFGAOF;
typedef DWORD SICHINTF;
#define SFGAO_CANCOPY 0x00000001L
#define SFGAO_CANMOVE 0x00000002L
#define SFGAO_CANRENAME 0x00000010L
#define SFGAO_CANDELETE 0x00000020L
#define SFGAO_STREAM 0x00400000L
#define SFGAO_FILESYSANCESTOR 0x10000000L
#define SFGAO_FOLDER 0x20000000L
#define SFGAO_FILESYSTEM 0x40000000L
#define SFGAO_HASSUBFOLDER 0x80000000L
#define SICHINT_DISPLAY 0x00000000
#define SICHINT_ALLFIELDS 0x80000000
#define SICHINT_CANONICAL 0x10000000

typedef enum _SIGDN {
  SIGDN_NORMALDISPLAY = 0,
  SIGDN_PARENTRELATIVEPARSING = (int)0x80018001,
  SIGDN_DESKTOPABSOLUTEPARSING = (int)0x80028000,
  SIGDN_PARENTRELATIVEEDITING = (int)0x80031001,
  SIGDN_DESKTOPABSOLUTEEDITING = (int)0x8004c000,
  SIGDN_FILESYSPATH = (int)0x80058000,
  SIGDN_URL = (int)0x80068000,
  SIGDN_PARENTRELATIVEFORADDRESSBAR = (int)0x8007c001,
  SIGDN_PARENTRELATIVE = (int)0x80080001,
} SIGDN;

typedef enum SIATTRIBFLAGS { SIATTRIBFLAGS_AND = 1, SIATTRIBFLAGS_OR = 2, SIATTRIBFLAGS_APPCOMPAT = 3 } SIATTRIBFLAGS;

typedef struct _COMDLG_FILTERSPEC {
  LPCWSTR pszName;
  LPCWSTR pszSpec;
} COMDLG_FILTERSPEC;

enum _FILEOPENDIALOGOPTIONS {
  FOS_OVERWRITEPROMPT = 0x2,
  FOS_STRICTFILETYPES = 0x4,
  FOS_NOCHANGEDIR = 0x8,
  FOS_PICKFOLDERS = 0x20,
  FOS_FORCEFILESYSTEM = 0x40,
  FOS_ALLNONSTORAGEITEMS = 0x80,
  FOS_NOVALIDATE = 0x100,
  FOS_ALLOWMULTISELECT = 0x200,
  FOS_PATHMUSTEXIST = 0x800,
  FOS_FILEMUSTEXIST = 0x1000,
  FOS_CREATEPROMPT = 0x2000,
  FOS_SHAREAWARE = 0x4000,
  FOS_NOREADONLYRETURN = 0x8000,
  FOS_NOTESTFILECREATE = 0x10000,
  FOS_HIDEMRUPLACES = 0x20000,
  FOS_HIDEPINNEDPLACES = 0x40000,
  FOS_NODEREFERENCELINKS = 0x100000,
  FOS_DONTADDTORECENT = 0x2000000,
  FOS_FORCESHOWHIDDEN = 0x10000000,
  FOS_DEFAULTNOMINIMODE = 0x20000000,
  FOS_FORCEPREVIEWPANEON = 0x40000000,
};
typedef DWORD FILEOPENDIALOGOPTIONS;

typedef enum FDE_OVERWRITE_RESPONSE { FDEOR_DEFAULT = 0, FDEOR_ACCEPT = 1, FDEOR_REFUSE = 2 } FDE_OVERWRITE_RESPONSE;
typedef enum FDE_SHAREVIOLATION_RESPONSE {
  FDESVR_DEFAULT = 0,
  FDESVR_ACCEPT = 1,
  FDESVR_REFUSE = 2
} FDE_SHAREVIOLATION_RESPONSE;
typedef enum FDAP { FDAP_BOTTOM = 0, FDAP_TOP = 1 } FDAP;

ZR_INTERFACE(IShellItem, "43826d1e-e718-42ee-bc55-a1e261c37bfe") : public IUnknown {
  STDMETHOD(BindToHandler)(IBindCtx * pbc, REFGUID bhid, REFIID riid, void** ppv) PURE;
  STDMETHOD(GetParent)(IShellItem * *ppsi) PURE;
  // The name in task memory (CoTaskMemFree).
  STDMETHOD(GetDisplayName)(SIGDN sigdnName, LPWSTR * ppszName) PURE;
  STDMETHOD(GetAttributes)(SFGAOF sfgaoMask, SFGAOF * psfgaoAttribs) PURE;
  // 0 in *piOrder when both are the same item.
  STDMETHOD(Compare)(IShellItem * psi, SICHINTF hint, int* piOrder) PURE;
};

ZR_INTERFACE(IShellItemArray, "b63ea76d-1f85-456f-a19c-48159efa858b") : public IUnknown {
  STDMETHOD(BindToHandler)(IBindCtx * pbc, REFGUID bhid, REFIID riid, void** ppvOut) PURE;
  STDMETHOD(GetPropertyStore)(DWORD flags, REFIID riid, void** ppv) PURE;
  STDMETHOD(GetPropertyDescriptionList)(const void* keyType, REFIID riid, void** ppv) PURE;
  STDMETHOD(GetAttributes)(SIATTRIBFLAGS AttribFlags, SFGAOF sfgaoMask, SFGAOF * psfgaoAttribs) PURE;
  STDMETHOD(GetCount)(DWORD * pdwNumItems) PURE;
  STDMETHOD(GetItemAt)(DWORD dwIndex, IShellItem * *ppsi) PURE;
  STDMETHOD(EnumItems)(IEnumShellItems * *ppenumShellItems) PURE;
};

ZR_INTERFACE(IModalWindow, "b4db1657-70d7-485e-8e3e-6fcb5a5c1802") : public IUnknown {
  STDMETHOD(Show)(HWND hwndOwner) PURE;
};

struct IFileDialogEvents;

ZR_INTERFACE(IFileDialog, "42f85136-db7e-439c-85f1-e4075d135fc8") : public IModalWindow {
  STDMETHOD(SetFileTypes)(UINT cFileTypes, const COMDLG_FILTERSPEC* rgFilterSpec) PURE;
  STDMETHOD(SetFileTypeIndex)(UINT iFileType) PURE;  // 1-based
  STDMETHOD(GetFileTypeIndex)(UINT * piFileType) PURE;
  STDMETHOD(Advise)(IFileDialogEvents * pfde, DWORD * pdwCookie) PURE;
  STDMETHOD(Unadvise)(DWORD dwCookie) PURE;
  STDMETHOD(SetOptions)(FILEOPENDIALOGOPTIONS fos) PURE;
  STDMETHOD(GetOptions)(FILEOPENDIALOGOPTIONS * pfos) PURE;
  STDMETHOD(SetDefaultFolder)(IShellItem * psi) PURE;
  STDMETHOD(SetFolder)(IShellItem * psi) PURE;
  STDMETHOD(GetFolder)(IShellItem * *ppsi) PURE;
  STDMETHOD(GetCurrentSelection)(IShellItem * *ppsi) PURE;
  STDMETHOD(SetFileName)(LPCWSTR pszName) PURE;
  STDMETHOD(GetFileName)(LPWSTR * pszName) PURE;  // task memory
  STDMETHOD(SetTitle)(LPCWSTR pszTitle) PURE;
  STDMETHOD(SetOkButtonLabel)(LPCWSTR pszText) PURE;
  STDMETHOD(SetFileNameLabel)(LPCWSTR pszLabel) PURE;
  STDMETHOD(GetResult)(IShellItem * *ppsi) PURE;
  STDMETHOD(AddPlace)(IShellItem * psi, FDAP fdap) PURE;
  STDMETHOD(SetDefaultExtension)(LPCWSTR pszDefaultExtension) PURE;
  // Ends a shown dialog: Show answers hr.
  STDMETHOD(Close)(HRESULT hr) PURE;
  STDMETHOD(SetClientGuid)(REFGUID guid) PURE;
  STDMETHOD(ClearClientData)() PURE;
  STDMETHOD(SetFilter)(IShellItemFilter * pFilter) PURE;
};

ZR_INTERFACE(IFileDialogEvents, "973510db-7d7f-452b-8975-74a85828d354") : public IUnknown {
  STDMETHOD(OnFileOk)(IFileDialog * pfd) PURE;
  STDMETHOD(OnFolderChanging)(IFileDialog * pfd, IShellItem * psiFolder) PURE;
  STDMETHOD(OnFolderChange)(IFileDialog * pfd) PURE;
  STDMETHOD(OnSelectionChange)(IFileDialog * pfd) PURE;
  STDMETHOD(OnShareViolation)(IFileDialog * pfd, IShellItem * psi, FDE_SHAREVIOLATION_RESPONSE * pResponse) PURE;
  STDMETHOD(OnTypeChange)(IFileDialog * pfd) PURE;
  STDMETHOD(OnOverwrite)(IFileDialog * pfd, IShellItem * psi, FDE_OVERWRITE_RESPONSE * pResponse) PURE;
};

ZR_INTERFACE(IFileOpenDialog, "d57c7288-d4ad-4768-be02-9d969532d960") : public IFileDialog {
  STDMETHOD(GetResults)(IShellItemArray * *ppenum) PURE;
  STDMETHOD(GetSelectedItems)(IShellItemArray * *ppsai) PURE;
};

ZR_INTERFACE(IFileSaveDialog, "84bccd23-5fde-4cdb-aea4-af64b83d78ab") : public IFileDialog {
  STDMETHOD(SetSaveAsItem)(IShellItem * psi) PURE;
  STDMETHOD(SetProperties)(IPropertyStore * pStore) PURE;
  STDMETHOD(SetCollectedProperties)(IPropertyDescriptionList * pList, BOOL fAppendDefault) PURE;
  STDMETHOD(GetProperties)(IPropertyStore * *ppStore) PURE;
  STDMETHOD(ApplyProperties)(IShellItem * psi, IPropertyStore * pStore, HWND hwnd, void* pSink) PURE;
};

inline constexpr CLSID CLSID_FileOpenDialog = ::zr::detail::ParseGuid("DC1C5A9C-E88A-4dde-A5A1-60F82A20AEF7");
inline constexpr CLSID CLSID_FileSaveDialog = ::zr::detail::ParseGuid("C0B4E2F3-BA21-4773-8DBA-335EC946EB8B");

// An item for an existing file or folder (absolute path); HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
// when there is none.
HRESULT SHCreateItemFromParsingName(PCWSTR pszPath, IBindCtx* pbc, REFIID riid, void** ppv);

namespace zr::ui {
// Makes the common item dialog without the class registry: CLSID_FileOpenDialog or
// CLSID_FileSaveDialog. CoCreateInstance finds both once zr::ui::Initialize ran on a thread in
// an apartment (they are registered as class objects of the process).
HRESULT CreateFileDialog(REFCLSID clsid, REFIID riid, void** ppv);
}  // namespace zr::ui
