// Core object interfaces: task allocator, enumerators, streams, persistence.
#pragma once

#include "unknwn.h"

// Lays down the abstract contracts through which COM objects share task memory, byte streams,
// saved state and names. The order of methods in an interface fixes its vtable, so inserting or
// reordering one breaks clients built against the old layout. Derived interfaces extend the base's
// table: IMoniker carries the methods of IPersistStream, which carries those of IPersist. In a
// bind, the caller hands an IBindCtx to an IMoniker, which can obtain the IRunningObjectTable from
// that context and look up an object already running under an equal moniker.
ZR_INTERFACE(IMalloc, "00000002-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD_(void*, Alloc)(SIZE_T cb) PURE;
  STDMETHOD_(void*, Realloc)(void* pv, SIZE_T cb) PURE;
  STDMETHOD_(void, Free)(void* pv) PURE;
  STDMETHOD_(SIZE_T, GetSize)(void* pv) PURE;
  STDMETHOD_(int, DidAlloc)(void* pv) PURE;
  STDMETHOD_(void, HeapMinimize)() PURE;
};
typedef IMalloc* LPMALLOC;

// Next answers S_OK when it delivers celt elements and S_FALSE when it delivers fewer, so a short
// last batch still passes SUCCEEDED. pceltFetched may be null only when celt is 1. The caller
// releases the pointers it receives.
ZR_INTERFACE(IEnumUnknown, "00000100-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(Next)(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) PURE;
  STDMETHOD(Skip)(ULONG celt) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumUnknown** ppenum) PURE;
};
typedef IEnumUnknown* LPENUMUNKNOWN;

// Strings delivered by Next are in task memory, and the caller frees them one by one with
// CoTaskMemFree.
ZR_INTERFACE(IEnumString, "00000101-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(Next)(ULONG celt, LPOLESTR* rgelt, ULONG* pceltFetched) PURE;
  STDMETHOD(Skip)(ULONG celt) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumString** ppenum) PURE;
};
typedef IEnumString* LPENUMSTRING;

// ---- streams ----

typedef enum tagSTGTY { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 } STGTY;
// Origin for IStream::Seek. The offset is signed for CUR and END: in a 100-byte stream, END with
// -10 gives position 90.
typedef enum tagSTREAM_SEEK { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 } STREAM_SEEK;
// Linux's <fcntl.h> has an obsolete flock() constant of the same name.
#ifdef LOCK_WRITE
#undef LOCK_WRITE
#endif
// Needs the #undef above: a macro of this name would be expanded inside the enum and leave a
// number where an identifier must stand.
typedef enum tagLOCKTYPE { LOCK_WRITE = 1, LOCK_EXCLUSIVE = 2, LOCK_ONLYONCE = 4 } LOCKTYPE;
typedef enum tagSTGC {
  STGC_DEFAULT = 0,
  STGC_OVERWRITE = 1,
  STGC_ONLYIFCURRENT = 2,
  STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4,
  STGC_CONSOLIDATE = 8
} STGC;
// STATFLAG_NONAME spares the callee the name's allocation and the caller the duty to free it.
typedef enum tagSTATFLAG { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 } STATFLAG;

typedef struct tagSTATSTG {
  LPOLESTR pwcsName;  // task memory (CoTaskMemFree), null with STATFLAG_NONAME
  DWORD type;         // STGTY_
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  // LOCKTYPE bits that LockRegion accepts; 0 means no region locking.
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;

// Storage and stream modes.
#define STGM_DIRECT 0x00000000L
#define STGM_TRANSACTED 0x00010000L
#define STGM_SIMPLE 0x08000000L
// Read access is zero, so it cannot be tested with a bitwise AND. Mask the low two bits and
// compare: 0 is read, 1 write, 2 read and write.
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_DENY_NONE 0x00000040L
// The sharing modes are values of one field, not independent bits: 0x30 contains both 0x20 and
// 0x10. Mask with 0x70 before comparing, or deny-read is mistaken for deny-write or exclusive.
#define STGM_SHARE_DENY_READ 0x00000030L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_PRIORITY 0x00040000L
#define STGM_DELETEONRELEASE 0x04000000L
#define STGM_NOSCRATCH 0x00100000L
#define STGM_CREATE 0x00001000L
#define STGM_CONVERT 0x00020000L
// Zero, hence simply the absence of STGM_CREATE and STGM_CONVERT.
#define STGM_FAILIFTHERE 0x00000000L
#define STGM_NOSNAPSHOT 0x00200000L
#define STGM_DIRECT_SWMR 0x00400000L

// A read that meets the end of the data can succeed with fewer bytes than asked, so callers
// compare the count in pcbRead with cb rather than rely on the HRESULT.
ZR_INTERFACE(ISequentialStream, "0C733A30-2A1C-11CE-ADE5-00AA0044773D") : public IUnknown {
  STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) PURE;
  STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) PURE;
};

// Read, Write and CopyTo work at the seek pointer and advance it. Clone gives a second stream over
// the same bytes with its own seek pointer, so a write through one is seen by the other while
// their positions move apart.
ZR_INTERFACE(IStream, "0000000C-0000-0000-C000-000000000046") : public ISequentialStream {
  STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) PURE;
  STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) PURE;
  STDMETHOD(CopyTo)(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) PURE;
  STDMETHOD(Commit)(DWORD grfCommitFlags) PURE;
  STDMETHOD(Revert)() PURE;
  STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
  STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) PURE;
  STDMETHOD(Clone)(IStream** ppstm) PURE;
};
typedef IStream* LPSTREAM;

// ---- persistence ----

ZR_INTERFACE(IPersist, "0000010C-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(GetClassID)(CLSID* pClassID) PURE;
};
typedef IPersist* LPPERSIST;

// IsDirty answers S_OK for changed and S_FALSE for unchanged; compare with S_OK, since SUCCEEDED
// holds for both. GetSizeMax gives an upper bound for reserving room before Save.
ZR_INTERFACE(IPersistStream, "00000109-0000-0000-C000-000000000046") : public IPersist {
  STDMETHOD(IsDirty)() PURE;
  STDMETHOD(Load)(IStream* pStm) PURE;
  STDMETHOD(Save)(IStream* pStm, BOOL fClearDirty) PURE;
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER* pcbSize) PURE;
};
typedef IPersistStream* LPPERSISTSTREAM;

// ---- monikers, bind contexts and the running object table ----
#define ZR_COM_HAS_MONIKERS 1

typedef struct _COSERVERINFO {
  DWORD dwReserved1;
  LPWSTR pwszName;
  void* pAuthInfo;
  DWORD dwReserved2;
} COSERVERINFO;

// Declared ahead because the moniker, bind context and running object table interfaces name one
// another in their signatures.
struct IMoniker;
struct IBindCtx;
struct IRunningObjectTable;
typedef IMoniker* LPMONIKER;
typedef IBindCtx* LPBC;
typedef IBindCtx* LPBINDCTX;
typedef IRunningObjectTable* LPRUNNINGOBJECTTABLE;

typedef struct tagBIND_OPTS {
  // The caller sets this to the size of its structure before passing it, which tells the callee
  // how many fields it may touch.
  DWORD cbStruct;
  DWORD grfFlags;
  DWORD grfMode;
  // On the GetTickCount clock, in milliseconds; 0 means no deadline.
  DWORD dwTickCountDeadline;
} BIND_OPTS, *LPBIND_OPTS;

// Repeats the four fields of BIND_OPTS in the same order, so its address can be passed as a
// BIND_OPTS pointer, with cbStruct telling the two apart. Keep the shared fields identical.
typedef struct tagBIND_OPTS2 {
  DWORD cbStruct;
  DWORD grfFlags;
  DWORD grfMode;
  DWORD dwTickCountDeadline;
  DWORD dwTrackFlags;
  DWORD dwClassContext;
  LCID locale;
  COSERVERINFO* pServerInfo;
} BIND_OPTS2, *LPBIND_OPTS2;

typedef enum tagBIND_FLAGS { BIND_MAYBOTHERUSER = 1, BIND_JUSTTESTEXISTENCE = 2 } BIND_FLAGS;

// Values written by IMoniker::IsSystemMoniker. They are spelled out because 6 is skipped.
typedef enum tagMKSYS {
  MKSYS_NONE = 0,
  MKSYS_GENERICCOMPOSITE = 1,
  MKSYS_FILEMONIKER = 2,
  MKSYS_ANTIMONIKER = 3,
  MKSYS_ITEMMONIKER = 4,
  MKSYS_POINTERMONIKER = 5,
  MKSYS_CLASSMONIKER = 7,
  MKSYS_OBJREFMONIKER = 8,
  MKSYS_SESSIONMONIKER = 9,
  MKSYS_LUAMONIKER = 10
} MKSYS;

// Passed as dwReduceHowFar. The choice sits in the upper 16 bits, so MKRREDUCE_ONE is 0x30000, and
// smaller values reduce further, down to 0 for a full reduction.
typedef enum tagMKREDUCE {
  MKRREDUCE_ONE = 3 << 16,
  MKRREDUCE_TOUSER = 2 << 16,
  MKRREDUCE_THROUGHUSER = 1 << 16,
  MKRREDUCE_ALL = 0
} MKRREDUCE;

// Register: the table keeps the object alive (holds a reference) / any client may look it up.
#define ROTFLAGS_REGISTRATIONKEEPSALIVE 0x1
#define ROTFLAGS_ALLOWANYCLIENT 0x2

ZR_INTERFACE(IEnumMoniker, "00000102-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(Next)(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) PURE;
  STDMETHOD(Skip)(ULONG celt) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumMoniker** ppenum) PURE;
};
typedef IEnumMoniker* LPENUMMONIKER;

// Register hands back a number that Revoke and NoteChangeTime take, while the lookups go by
// moniker. Registering an equal moniker twice still succeeds, with MK_S_MONIKERALREADYREGISTERED,
// and needs its own Revoke.
ZR_INTERFACE(IRunningObjectTable, "00000010-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(Register)(DWORD grfFlags, IUnknown* punkObject, IMoniker* pmkObjectName, DWORD* pdwRegister) PURE;
  STDMETHOD(Revoke)(DWORD dwRegister) PURE;
  STDMETHOD(IsRunning)(IMoniker* pmkObjectName) PURE;
  STDMETHOD(GetObject)(IMoniker* pmkObjectName, IUnknown** ppunkObject) PURE;
  STDMETHOD(NoteChangeTime)(DWORD dwRegister, FILETIME* pfiletime) PURE;
  STDMETHOD(GetTimeOfLastChange)(IMoniker* pmkObjectName, FILETIME* pfiletime) PURE;
  STDMETHOD(EnumRunning)(IEnumMoniker** ppenumMoniker) PURE;
};

// Carries the state of one bind operation. Objects given to RegisterObjectBound stay referenced
// until revoked, ReleaseBoundObjects is called or the context goes away, so that steps of a bind
// can reuse them.
ZR_INTERFACE(IBindCtx, "0000000E-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(RegisterObjectBound)(IUnknown* punk) PURE;
  STDMETHOD(RevokeObjectBound)(IUnknown* punk) PURE;
  STDMETHOD(ReleaseBoundObjects)() PURE;
  STDMETHOD(SetBindOptions)(BIND_OPTS* pbindopts) PURE;
  STDMETHOD(GetBindOptions)(BIND_OPTS* pbindopts) PURE;
  STDMETHOD(GetRunningObjectTable)(IRunningObjectTable** pprot) PURE;
  STDMETHOD(RegisterObjectParam)(LPOLESTR pszKey, IUnknown* punk) PURE;
  STDMETHOD(GetObjectParam)(LPOLESTR pszKey, IUnknown** ppunk) PURE;
  STDMETHOD(EnumObjectParam)(IEnumString** ppenum) PURE;
  STDMETHOD(RevokeObjectParam)(LPOLESTR pszKey) PURE;
};

// pmkToLeft is the part of a composite name before this moniker, null when there is none. Monikers
// that IsEqual matches must give the same Hash, or hashed lookups miss them. IsEqual and IsRunning
// answer no with S_FALSE, which SUCCEEDED accepts.
ZR_INTERFACE(IMoniker, "0000000F-0000-0000-C000-000000000046") : public IPersistStream {
  STDMETHOD(BindToObject)(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riidResult, void** ppvResult) PURE;
  STDMETHOD(BindToStorage)(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppvObj) PURE;
  STDMETHOD(Reduce)(IBindCtx* pbc, DWORD dwReduceHowFar, IMoniker** ppmkToLeft, IMoniker** ppmkReduced) PURE;
  STDMETHOD(ComposeWith)(IMoniker* pmkRight, BOOL fOnlyIfNotGeneric, IMoniker** ppmkComposite) PURE;
  STDMETHOD(Enum)(BOOL fForward, IEnumMoniker** ppenumMoniker) PURE;
  STDMETHOD(IsEqual)(IMoniker* pmkOtherMoniker) PURE;
  STDMETHOD(Hash)(DWORD* pdwHash) PURE;
  STDMETHOD(IsRunning)(IBindCtx* pbc, IMoniker* pmkToLeft, IMoniker* pmkNewlyRunning) PURE;
  STDMETHOD(GetTimeOfLastChange)(IBindCtx* pbc, IMoniker* pmkToLeft, FILETIME* pFileTime) PURE;
  STDMETHOD(Inverse)(IMoniker** ppmk) PURE;
  STDMETHOD(CommonPrefixWith)(IMoniker* pmkOther, IMoniker** ppmkPrefix) PURE;
  STDMETHOD(RelativePathTo)(IMoniker* pmkOther, IMoniker** ppmkRelPath) PURE;
  STDMETHOD(GetDisplayName)(IBindCtx* pbc, IMoniker* pmkToLeft, LPOLESTR* ppszDisplayName) PURE;
  STDMETHOD(ParseDisplayName)(IBindCtx* pbc, IMoniker* pmkToLeft, LPOLESTR pszDisplayName, ULONG* pchEaten,
                              IMoniker** ppmkOut) PURE;
  STDMETHOD(IsSystemMoniker)(DWORD* pdwMksys) PURE;
};

// Starts a parse, so unlike IMoniker::ParseDisplayName it takes no moniker to the left. The caller
// continues from the character at *pchEaten with the moniker returned.
ZR_INTERFACE(IParseDisplayName, "0000011A-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(ParseDisplayName)(IBindCtx* pbc, LPOLESTR pszDisplayName, ULONG* pchEaten, IMoniker** ppmkOut) PURE;
};
