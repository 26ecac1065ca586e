// The type library and type information objects over the tables of zr_typeinfo.h.
#pragma once

#include <memory>
#include <vector>

#include "com_internal.h"
#include "zr_typeinfo.h"

namespace zrcom {

// Presents a module's type tables to COM callers as ITypeLib and ITypeInfo objects. A TypeLib is
// built from a library descriptor and the handle of the module it came from, and it owns its
// TypeInfo objects through infos_; each of those points back at the library and at the descriptor
// of one type. Lifetime hangs on the TypeLib, which carries the reference count, while a TypeInfo
// has no count of its own. Callers reach a TypeInfo through the library and hand attribute and
// description structures back through the matching Release method.
class TypeLib;

// Compares names as automation does: without regard to case.
bool SameName(const std::u16string& a, const OLECHAR* b);

// Invokes one member on an instance: argument matching, defaults, coercion, error information.
HRESULT InvokeMember(const zr::typeinfo::FuncDesc& f, void* instance, WORD flags, DISPPARAMS* params,
                     VARIANT* result, EXCEPINFO* excep, UINT* argErr);

// Lives inside the infos_ of a TypeLib, whose unique_ptr deletes it. Its Release must therefore
// never delete the object itself, or it would be destroyed twice.
class TypeInfo final : public ITypeInfo {
 public:
  TypeInfo(TypeLib* lib, const zr::typeinfo::TypeDesc* desc, UINT index);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetTypeAttr(TYPEATTR** ppTypeAttr) override;
  STDMETHODIMP GetTypeComp(ITypeComp** ppTComp) override;
  STDMETHODIMP GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override;
  STDMETHODIMP GetVarDesc(UINT index, VARDESC** ppVarDesc) override;
  STDMETHODIMP GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override;
  STDMETHODIMP GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override;
  STDMETHODIMP GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override;
  STDMETHODIMP GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override;
  STDMETHODIMP Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                      EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
  STDMETHODIMP GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                BSTR* pBstrHelpFile) override;
  STDMETHODIMP GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                           WORD* pwOrdinal) override;
  STDMETHODIMP GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override;
  STDMETHODIMP AddressOfMember(MEMBERID memid, INVOKEKIND invKind, PVOID* ppv) override;
  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) override;
  STDMETHODIMP GetMops(MEMBERID memid, BSTR* pBstrMops) override;
  STDMETHODIMP GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override;
  STDMETHODIMP_(void) ReleaseTypeAttr(TYPEATTR* pTypeAttr) override;
  STDMETHODIMP_(void) ReleaseFuncDesc(FUNCDESC* pFuncDesc) override;
  STDMETHODIMP_(void) ReleaseVarDesc(VARDESC* pVarDesc) override;

  const zr::typeinfo::TypeDesc* desc() const { return desc_; }

 private:
  // Members in dispatch order: those of the base interfaces first.
  std::vector<const zr::typeinfo::FuncDesc*> funcs_;
  // Plain back pointer: the library owns this object through infos_, so lib_ stays valid for as
  // long as this object exists.
  TypeLib* lib_;
  const zr::typeinfo::TypeDesc* desc_;
  UINT index_;
};

class TypeLib final : public ITypeLib {
 public:
  TypeLib(const zr::typeinfo::LibraryDesc* desc, HMODULE module);
  ~TypeLib();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP_(UINT) GetTypeInfoCount() override;
  STDMETHODIMP GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override;
  STDMETHODIMP GetTypeInfoType(UINT index, TYPEKIND* pTKind) override;
  STDMETHODIMP GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override;
  STDMETHODIMP GetLibAttr(TLIBATTR** ppTLibAttr) override;
  STDMETHODIMP GetTypeComp(ITypeComp** ppTComp) override;
  STDMETHODIMP GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                BSTR* pBstrHelpFile) override;
  STDMETHODIMP IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) override;
  STDMETHODIMP FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                        USHORT* pcFound) override;
  // Takes back what GetLibAttr gave out. RegisterTypeLib copies the GUID, version, locale and
  // flags first, since the structure must not be read afterwards.
  STDMETHODIMP_(void) ReleaseTLibAttr(TLIBATTR* pTLibAttr) override;

  const zr::typeinfo::LibraryDesc* desc() const { return desc_; }
  // The index of the type with this GUID, or -1.
  int IndexOf(REFGUID guid, const zr::typeinfo::TypeDesc* skip = nullptr) const;
  int IndexOf(const zr::typeinfo::TypeDesc* type) const;
  // Lends the pointer without adding a reference. The index is not checked and must be below
  // infos_.size().
  TypeInfo* At(UINT index) { return infos_[index].get(); }

 private:
  // Starts at one, the reference that belongs to whoever creates the object: LoadTypeLibEx passes
  // it on to its caller or, when registration fails, releases it.
  std::atomic<ULONG> refs_{1};
  // Obtained from a function exported by the module in module_, so the module has to stay loaded
  // while descriptors are read.
  const zr::typeinfo::LibraryDesc* desc_;
  HMODULE module_;
  std::vector<std::unique_ptr<TypeInfo>> infos_;
};

}  // namespace zrcom
