// CObject and run-time class information; the checking helpers.
#include <afx.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Keeps a process-wide register of run-time class records and answers type questions from them.
// Constructing an AFX_CLASSINIT adds a record, so a class can be found by name only once its
// static initializer has run. Registration and name lookup share one mutex, while the derivation
// test just follows base-class pointers and takes no lock.
struct ClassList {
  std::mutex lock;
  std::vector<CRuntimeClass*> classes;
};

ClassList& Classes() {
  // Built on first use, so static AFX_CLASSINIT objects can register in whatever order their
  // source files are initialized.
  static ClassList* list = new ClassList;  // lives to the end of the process
  return *list;
}

}  // namespace

CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
static const AFX_CLASSINIT afx_init_CObject(&CObject::classCObject);

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* cls) {
  ClassList& list = Classes();
  std::lock_guard<std::mutex> guard(list.lock);
  list.classes.push_back(cls);
}

CObject* CRuntimeClass::CreateObject() {
  if (!m_pfnCreateObject) return nullptr;
  return m_pfnCreateObject();
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // Starts at this class itself, so a class counts as derived from itself; a null base gives
  // FALSE.
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR className) {
  if (!className) return nullptr;
  ClassList& list = Classes();
  std::lock_guard<std::mutex> guard(list.lock);
  // The comparison is case-sensitive, and of two classes with the same name the one registered
  // first wins.
  for (CRuntimeClass* c : list.classes)
    if (std::strcmp(c->m_lpszClassName, className) == 0) return c;
  return nullptr;
}

CObject* CRuntimeClass::CreateObject(LPCSTR className) {
  CRuntimeClass* c = FromName(className);
  return c ? c->CreateObject() : nullptr;
}

CRuntimeClass* CObject::GetRuntimeClass() const { return &CObject::classCObject; }
CObject::~CObject() = default;

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }
void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}

void AfxAssertFailedLine(const char* file, int line, const char* expression) {
  std::fprintf(stderr, "%s(%d): assertion failed: %s\n", file, line, expression);
  std::fflush(stderr);
  std::abort();
}

BOOL AfxIsValidAddress(const void* p, UINT_PTR, BOOL) { return p != nullptr; }
BOOL AfxIsValidString(LPCSTR s, int) { return s != nullptr; }
BOOL AfxIsValidString(LPCWSTR s, int) { return s != nullptr; }
