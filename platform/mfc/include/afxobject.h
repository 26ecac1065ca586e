// CObject with run-time class information, the checking macros and POSITION.
#pragma once

#include <windows.h>

class CObject;
class CArchive;

// ---- checks ----
// ASSERT checks in debug builds (a failure is reported on standard error and ends the
// program); VERIFY always evaluates its expression; TRACE writes nothing.
[[noreturn]] void AfxAssertFailedLine(const char* file, int line, const char* expression);
#ifdef NDEBUG
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#define DEBUG_ONLY(f) ((void)0)
#else
#define ASSERT(f) ((f) ? (void)0 : AfxAssertFailedLine(__FILE__, __LINE__, #f))
#define VERIFY(f) ASSERT(f)
#define DEBUG_ONLY(f) (f)
#endif
#define ASSERT_VALID(pOb) ASSERT((pOb) != nullptr)
#define ASSERT_KINDOF(class_name, object) ASSERT((object)->IsKindOf(RUNTIME_CLASS(class_name)))
#define ASSERT_POINTER(p, type) ASSERT((p) != nullptr)
#define ASSERT_NULL_OR_POINTER(p, type) ((void)0)
#define TRACE(...) ((void)0)
#define TRACE0(sz) ((void)0)
#define TRACE1(sz, p1) ((void)0)
#define TRACE2(sz, p1, p2) ((void)0)
#define TRACE3(sz, p1, p2, p3) ((void)0)
// ENSURE throws CInvalidArgException when the condition fails, in every build.
#define ENSURE(cond)                              \
  do {                                            \
    if (!(cond)) AfxThrowInvalidArgException();   \
  } while (0)
#define ENSURE_ARG(cond) ENSURE(cond)

[[noreturn]] void AfxThrowInvalidArgException();

// An address is valid when it is not null (as modern MFC checks it).
BOOL AfxIsValidAddress(const void* p, UINT_PTR bytes, BOOL readWrite = TRUE);
BOOL AfxIsValidString(LPCSTR s, int length = -1);
BOOL AfxIsValidString(LPCWSTR s, int length = -1);

#define AFXAPI
#define AFX_CDECL
#define AFX_INLINE inline
#define AFX_STATIC static
#define AFX_DATA
#define AFX_CORE_DATA
#define AFX_NOVTABLE

// ---- positions of the collections ----
struct AfxPositionTag {};
typedef AfxPositionTag* POSITION;
#define BEFORE_START_POSITION ((POSITION)(INT_PTR)-1)

// ---- run-time classes ----
struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;  // 0xFFFF: not serialisable
  CObject* (*m_pfnCreateObject)();
  CRuntimeClass* m_pBaseClass;

  // A new object of the class, or null when the class is not dynamically creatable.
  CObject* CreateObject();
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;

  // Classes are found by name among those declared with IMPLEMENT_DYNAMIC/DYNCREATE/SERIAL.
  static CRuntimeClass* FromName(LPCSTR className);
  static CObject* CreateObject(LPCSTR className);

  // Archive form: WORD schema, WORD name length, the name's characters.
  void Store(CArchive& ar) const;
  static CRuntimeClass* Load(CArchive& ar, UINT* schema);
};

// Enters a class into the list that FromName searches.
struct AFX_CLASSINIT {
  explicit AFX_CLASSINIT(CRuntimeClass* cls);
};

// OR-ed into a schema: the class reads every stored schema and asks GetObjectSchema.
#define VERSIONABLE_SCHEMA (0x80000000)

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)               \
 public:                                          \
  static CRuntimeClass class##class_name;         \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) \
  DECLARE_DYNCREATE(class_name)    \
  friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

#define AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                  \
  CRuntimeClass class_name::class##class_name = {#class_name, int(sizeof(class_name)), UINT(wSchema), \
                                                 pfnNew, RUNTIME_CLASS(base_class_name)};         \
  static const AFX_CLASSINIT afx_init_##class_name(&class_name::class##class_name);                \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)           \
  CObject* class_name::CreateObject() { return new class_name; } \
  AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                             \
  CObject* class_name::CreateObject() { return new class_name; }                         \
  AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject) \
  CArchive& operator>>(CArchive& ar, class_name*& pOb) {                                 \
    pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));            \
    return ar;                                                                           \
  }

class CObject {
 public:
  static CRuntimeClass classCObject;
  virtual CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject();

  BOOL IsKindOf(const CRuntimeClass* cls) const;
  BOOL IsSerializable() const;
  // Stores or loads the object's data; CObject has none.
  virtual void Serialize(CArchive& ar);
  virtual void AssertValid() const;

 protected:
  CObject() = default;

 private:
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};
