// Structured storage: compound files (StgCreateDocfile, StgOpenStorage), IStorage and its
// streams, element enumeration, and the storage persistence interface.
//
// A compound file is read whole into memory when it is opened and written whole, through a
// temporary file in the same folder that is flushed to disk and renamed over the target, so a
// crash never leaves a half-written file:
// - direct mode: when Commit is called on the root or on any element opened in direct mode all
//   the way up, when such an element with changes is finally released, and when the root is
//   finally released with changes;
// - transacted mode: only when the root is committed. Releasing a transacted root without Commit
//   leaves the file as it was.
// Sharing modes are enforced between opens of this and other processes with advisory locks on a
// lock file beside the compound file (".<name>.lock", removed by the last user).
// Element names: 1 to 31 UTF-16 characters, none of '\\', '/', ':', '!', no unpaired surrogate;
// compared without regard to case. Streams hold at most 2 GiB (STG_E_MEDIUMFULL beyond).
// Not kept in the file: state bits and creation times of storages (they live while the file is
// open); modification times and class identifiers of storages are kept.
#pragma once

#include "objidl.h"

typedef OLECHAR** SNB;

typedef enum tagSTGMOVE { STGMOVE_MOVE = 0, STGMOVE_COPY = 1, STGMOVE_SHALLOWCOPY = 2 } STGMOVE;

ZR_INTERFACE(IEnumSTATSTG, "0000000D-0000-0000-C000-000000000046") : public IUnknown {
  // Names are task memory (CoTaskMemFree). pceltFetched may be NULL only when celt is 1.
  STDMETHOD(Next)(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) PURE;
  STDMETHOD(Skip)(ULONG celt) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumSTATSTG** ppenum) PURE;
};
typedef IEnumSTATSTG* LPENUMSTATSTG;

ZR_INTERFACE(IStorage, "0000000B-0000-0000-C000-000000000046") : public IUnknown {
  // Sub-elements must be opened with STGM_SHARE_EXCLUSIVE (else STG_E_INVALIDFUNCTION) and only
  // once at a time (else STG_E_ACCESSDENIED); streams are always direct. STGM_CREATE replaces an
  // element of the same name (stream or storage).
  STDMETHOD(CreateStream)(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                          IStream** ppstm) PURE;
  STDMETHOD(OpenStream)(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2,
                        IStream** ppstm) PURE;
  STDMETHOD(CreateStorage)(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                           IStorage** ppstg) PURE;
  // pstgPriority and snbExclude must be NULL (else STG_E_INVALIDPARAMETER).
  STDMETHOD(OpenStorage)(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                         DWORD reserved, IStorage** ppstg) PURE;
  // Copies every element (storages merged, streams replaced) and the class identifier into
  // pstgDest; IID_IStream / IID_IStorage in rgiidExclude leave out streams / storages, and
  // snbExclude leaves out the named elements of this storage.
  STDMETHOD(CopyTo)(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* pstgDest) PURE;
  STDMETHOD(MoveElementTo)(const OLECHAR* pwcsName, IStorage* pstgDest, const OLECHAR* pwcsNewName,
                           DWORD grfFlags) PURE;
  STDMETHOD(Commit)(DWORD grfCommitFlags) PURE;
  STDMETHOD(Revert)() PURE;
  // The elements in the compound file's order: shorter names first, then by upper-case letters.
  STDMETHOD(EnumElements)(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** ppenum) PURE;
  STDMETHOD(DestroyElement)(const OLECHAR* pwcsName) PURE;
  STDMETHOD(RenameElement)(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) PURE;
  // pwcsName NULL: this storage's own times. Streams have no times (S_OK, nothing kept).
  STDMETHOD(SetElementTimes)(const OLECHAR* pwcsName, const FILETIME* pctime, const FILETIME* patime,
                             const FILETIME* pmtime) PURE;
  STDMETHOD(SetClass)(REFCLSID clsid) PURE;
  STDMETHOD(SetStateBits)(DWORD grfStateBits, DWORD grfMask) PURE;
  // The root's name is the full path of its file.
  STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) PURE;
};
typedef IStorage* LPSTORAGE;

ZR_INTERFACE(IPersistStorage, "0000010A-0000-0000-C000-000000000046") : public IPersist {
  STDMETHOD(IsDirty)() PURE;
  STDMETHOD(InitNew)(IStorage* pStg) PURE;
  STDMETHOD(Load)(IStorage* pStg) PURE;
  STDMETHOD(Save)(IStorage* pStgSave, BOOL fSameAsLoad) PURE;
  STDMETHOD(SaveCompleted)(IStorage* pStgNew) PURE;
  STDMETHOD(HandsOffStorage)() PURE;
};
typedef IPersistStorage* LPPERSISTSTORAGE;

// Creates a compound file. pwcsName NULL: a new file with a unique name in the temporary folder.
// STGM_FAILIFTHERE (default): STG_E_FILEALREADYEXISTS when the file exists. STGM_CREATE: replaces
// the file, at once in direct mode, at the first Commit in transacted mode (a file that did not
// exist is created at once). STGM_CONVERT: the old bytes become the stream "CONTENTS"
// (STG_S_CONVERTED). Direct mode with write access needs STGM_SHARE_EXCLUSIVE, direct read-only
// STGM_SHARE_EXCLUSIVE or STGM_SHARE_DENY_WRITE (else STG_E_INVALIDFLAG). An open that conflicts
// with another open's access or sharing gives STG_E_SHAREVIOLATION.
WINOLEAPI StgCreateDocfile(const WCHAR* pwcsName, DWORD grfMode, DWORD reserved, IStorage** ppstgOpen);
// Opens a compound file. STG_E_FILENOTFOUND / STG_E_PATHNOTFOUND when it or its folder is missing,
// STG_E_FILEALREADYEXISTS when the file is not a compound file, STG_E_DOCFILECORRUPT when it is a
// damaged one. pstgPriority must be NULL (else STG_E_INVALIDFUNCTION: priority reopening is not
// supported); snbExclude names streams and storages of the root that open empty.
WINOLEAPI StgOpenStorage(const WCHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                         DWORD reserved, IStorage** ppstgOpen);
// S_OK when the file starts with the compound file signature, S_FALSE when not,
// STG_E_FILENOTFOUND when it does not exist.
WINOLEAPI StgIsStorageFile(const WCHAR* pwcsName);

namespace zrstg {
// For tests: called after each piece of a compound file's temporary copy is written, with the
// bytes written so far and the total (null: no hook).
using WriteHook = void (*)(uint64_t written, uint64_t total);
void SetWriteHookForTesting(WriteHook hook);
}  // namespace zrstg
