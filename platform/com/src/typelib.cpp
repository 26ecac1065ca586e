// ITypeLib and ITypeInfo over the tables that modules write in C++ (zr_typeinfo.h).
#include "typelib_internal.h"

#include <new>

namespace zrcom {

using zr::typeinfo::ConstDesc;
using zr::typeinfo::FuncDesc;
using zr::typeinfo::Kind;
using zr::typeinfo::LibraryDesc;
using zr::typeinfo::ParamDesc;
using zr::typeinfo::TypeDesc;

namespace {

// The number of methods before a dual interface's own: IUnknown's 3 and IDispatch's 4.
constexpr WORD kDispatchSlots = 7;

// Folds the 26 ASCII letters; other characters must match exactly.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// Copies by length, so embedded nulls survive; the receiver frees the string with SysFreeString.
BSTR Alloc(const std::u16string& s) { return SysAllocStringLen(s.data(), UINT(s.size())); }

TYPEKIND KindOf(Kind k) {
  switch (k) {
    case Kind::Enum:
      return TKIND_ENUM;
    case Kind::Module:
      return TKIND_MODULE;
    case Kind::CoClass:
      return TKIND_COCLASS;
    case Kind::Dual:
    case Kind::Dispatch:
      break;
  }
  return TKIND_DISPATCH;
}

// One FUNCDESC with the arrays it points into (standard layout: the FUNCDESC comes first).
struct FuncBlock {
  // ReleaseFuncDesc casts the FUNCDESC pointer back to the block, so this has to stay the first
  // member.
  FUNCDESC fd;
  ELEMDESC* elems;
  // Pointee types of by-reference parameters, by parameter index; elems points into it.
  TYPEDESC* inner;
  // Default values by parameter index; entries without one stay zeroed.
  PARAMDESCEX* ex;
  TYPEDESC retInner;
};

// Writes into e, inner and ex, which must live equally long, since e keeps pointers to the other
// two. A by-reference VT_I4 becomes VT_PTR with inner->vt VT_I4 and is marked in and out. ex is
// filled only when there is a default, so otherwise its variant stays VT_EMPTY and clearing it
// does nothing.
void FillElem(const ParamDesc& p, ELEMDESC* e, TYPEDESC* inner, PARAMDESCEX* ex) {
  *e = ELEMDESC{};
  if (p.byref) {
    inner->vt = p.vt;
    e->tdesc.vt = VT_PTR;
    e->tdesc.lptdesc = inner;
  } else {
    e->tdesc.vt = p.vt;
  }
  USHORT flags = p.byref ? PARAMFLAG_FIN | PARAMFLAG_FOUT : PARAMFLAG_FIN;
  if (p.flags & zr::typeinfo::kArgOptional) flags |= PARAMFLAG_FOPT;
  if (p.flags & zr::typeinfo::kArgDefault) {
    flags |= PARAMFLAG_FHASDEFAULT;
    ex->cBytes = sizeof(PARAMDESCEX);
    p.def.ToVariant(&ex->varDefaultValue);
    e->paramdesc.pparamdescex = ex;
  }
  e->paramdesc.wParamFlags = flags;
}

}  // namespace

// b must end with a null, which is tested before b[i] is compared, so a shorter b isn't read past
// its end. Comparing Open with opened, the loop passes all 4 letters, and b[4], an e, then makes
// the result false.
bool SameName(const std::u16string& a, const OLECHAR* b) {
  if (!b) return false;
  size_t i = 0;
  for (; i < a.size(); ++i)
    if (!b[i] || Fold(a[i]) != Fold(b[i])) return false;
  return b[i] == 0;
}

// ---- TypeInfo ----

TypeInfo::TypeInfo(TypeLib* lib, const TypeDesc* desc, UINT index) : lib_(lib), desc_(desc), index_(index) {
  // Collects the inherited functions from the root base down, so a base's members keep their
  // indexes in a derived type: with 2 functions in the base, the derived type's first one is index
  // 2. The limit of 64 ends the walk if the bases form a loop.
  std::vector<const TypeDesc*> chain;
  for (const TypeDesc* t = desc; t && chain.size() < 64; t = t->base) chain.insert(chain.begin(), t);
  for (const TypeDesc* t : chain)
    for (const FuncDesc& f : t->funcs) funcs_.push_back(&f);
}

HRESULT TypeInfo::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
    *ppv = static_cast<ITypeInfo*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Type information lives as long as its library.
ULONG TypeInfo::AddRef() { return lib_->AddRef(); }
// The count is the library's, so this call can destroy the library and this object with it.
ULONG TypeInfo::Release() { return lib_->Release(); }

// The caller returns the structure through ReleaseTypeAttr. Fields not set here stay zero, and
// which counts are filled depends on the kind: cFuncs of an interface includes inherited
// functions, matching the indexes GetFuncDesc takes.
HRESULT TypeInfo::GetTypeAttr(TYPEATTR** pp) {
  if (!pp) return E_INVALIDARG;
  auto* a = new (std::nothrow) TYPEATTR{};
  if (!a) return E_OUTOFMEMORY;
  a->guid = desc_->guid;
  a->lcid = lib_->desc()->lcid;
  a->memidConstructor = MEMBERID_NIL;
  a->memidDestructor = MEMBERID_NIL;
  a->typekind = KindOf(desc_->kind);
  a->wTypeFlags = desc_->typeFlags;
  a->wMajorVerNum = lib_->desc()->major;
  a->wMinorVerNum = lib_->desc()->minor;
  a->cbAlignment = sizeof(void*);
  switch (desc_->kind) {
    case Kind::Dual:
    case Kind::Dispatch:
      a->cFuncs = WORD(funcs_.size());
      a->cImplTypes = 1;
      a->cbSizeVft = WORD(kDispatchSlots * sizeof(void*));
      a->cbSizeInstance = sizeof(void*);
      break;
    case Kind::CoClass:
      a->cImplTypes = WORD(desc_->impls.size());
      a->cbSizeInstance = sizeof(void*);
      break;
    case Kind::Enum:
      a->cVars = WORD(desc_->consts.size());
      a->cbSizeInstance = 4;
      break;
    case Kind::Module:
      a->cFuncs = WORD(desc_->funcs.size());
      a->cVars = WORD(desc_->consts.size());
      break;
  }
  *pp = a;
  return S_OK;
}

void TypeInfo::ReleaseTypeAttr(TYPEATTR* a) { delete a; }

HRESULT TypeInfo::GetTypeComp(ITypeComp** pp) {
  if (pp) *pp = nullptr;
  return E_NOTIMPL;
}

// Builds a FuncBlock and returns the address of its first member; ReleaseFuncDesc frees it all. An
// interface's index runs over funcs_, inherited functions included, a module's over its own
// functions.
HRESULT TypeInfo::GetFuncDesc(UINT index, FUNCDESC** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = nullptr;
  bool module = desc_->kind == Kind::Module;
  size_t count = module ? desc_->funcs.size() : funcs_.size();
  if (desc_->kind == Kind::Enum || desc_->kind == Kind::CoClass || index >= count) return TYPE_E_ELEMENTNOTFOUND;
  const FuncDesc& f = module ? desc_->funcs[index] : *funcs_[index];
  size_t n = f.params.size();
  auto* b = new (std::nothrow) FuncBlock{};
  if (!b) return E_OUTOFMEMORY;
  size_t slots = n + (f.retVt != VT_EMPTY && f.hresult ? 1 : 0);
  b->elems = new (std::nothrow) ELEMDESC[slots + 1]{};
  b->inner = new (std::nothrow) TYPEDESC[slots + 1]{};
  b->ex = new (std::nothrow) PARAMDESCEX[slots + 1]{};
  if (!b->elems || !b->inner || !b->ex) {
    // fd is still zeroed here, so cParams is 0 and the release just deletes the block and its
    // arrays, null ones included.
    ReleaseFuncDesc(&b->fd);
    return E_OUTOFMEMORY;
  }
  for (size_t i = 0; i < n; ++i) FillElem(f.params[i], &b->elems[i], &b->inner[i], &b->ex[i]);
  FUNCDESC& fd = b->fd;
  fd.memid = f.id;
  fd.lprgelemdescParam = b->elems;
  fd.invkind = f.kind;
  fd.wFuncFlags = f.flags;
  if (module) {
    fd.funckind = FUNC_STATIC;
    fd.callconv = CC_STDCALL;
    fd.elemdescFunc.tdesc.vt = f.retVt == VT_EMPTY ? VARTYPE(VT_VOID) : f.retVt;
    fd.cParams = SHORT(n);
  } else {
    fd.funckind = FUNC_DISPATCH;
    fd.callconv = CC_STDCALL;
    // The dispatch view: the retval becomes the function's type.
    fd.elemdescFunc.tdesc.vt = f.retVt == VT_EMPTY ? VARTYPE(VT_VOID) : f.retVt;
    fd.cParams = SHORT(n);
    // A function's slot follows from its index: index 2 gives (7 + 2) * 8 = 72 with 64-bit
    // pointers. Reordering a table or its bases therefore moves the offsets.
    fd.oVft = SHORT((kDispatchSlots + index) * sizeof(void*));
  }
  SHORT opt = 0;
  for (const ParamDesc& p : f.params)
    if ((p.flags & zr::typeinfo::kArgOptional) && !(p.flags & zr::typeinfo::kArgDefault) && p.vt == VT_VARIANT)
      ++opt;
  fd.cParamsOpt = opt;
  *pp = &fd;
  return S_OK;
}

// Accepts just what GetFuncDesc made, because of the cast. Default values may hold strings and are
// cleared before the array that contains them is deleted.
void TypeInfo::ReleaseFuncDesc(FUNCDESC* fd) {
  if (!fd) return;
  auto* b = reinterpret_cast<FuncBlock*>(fd);
  if (b->ex)
    for (SHORT i = 0; i < fd->cParams; ++i) VariantClear(&b->ex[i].varDefaultValue);
  delete[] b->elems;
  delete[] b->inner;
  delete[] b->ex;
  delete b;
}

HRESULT TypeInfo::GetVarDesc(UINT index, VARDESC** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = nullptr;
  if (index >= desc_->consts.size()) return TYPE_E_ELEMENTNOTFOUND;
  const ConstDesc& c = desc_->consts[index];
  auto* v = new (std::nothrow) VARDESC{};
  auto* value = new (std::nothrow) VARIANT;
  if (!v || !value) {
    delete v;
    delete value;
    return E_OUTOFMEMORY;
  }
  c.value.ToVariant(value);
  v->memid = c.id;
  v->lpvarValue = value;
  v->elemdescVar.tdesc.vt = c.declVt;
  v->varkind = VAR_CONST;
  *pp = v;
  return S_OK;
}

void TypeInfo::ReleaseVarDesc(VARDESC* v) {
  if (!v) return;
  if (v->lpvarValue) {
    VariantClear(v->lpvarValue);
    delete v->lpvarValue;
  }
  delete v;
}

// Gives the member's name and then its parameters' names, up to cMax, from the first function with
// the id. The strings belong to the caller.
HRESULT TypeInfo::GetNames(MEMBERID memid, BSTR* names, UINT cMax, UINT* pcNames) {
  if (!names || !pcNames) return E_INVALIDARG;
  *pcNames = 0;
  const std::vector<const FuncDesc*>& list = funcs_;
  std::vector<const FuncDesc*> moduleFuncs;
  if (desc_->kind == Kind::Module)
    for (const FuncDesc& f : desc_->funcs) moduleFuncs.push_back(&f);
  for (const FuncDesc* f : desc_->kind == Kind::Module ? moduleFuncs : list) {
    if (f->id != memid) continue;
    UINT n = 0;
    if (n < cMax) names[n++] = Alloc(f->name);
    size_t params = f->params.size();
    // A put's last parameter, the new value, is left out: with parameters index and value the
    // result is the member's name and index.
    if (f->kind == INVOKE_PROPERTYPUT || f->kind == INVOKE_PROPERTYPUTREF) params = params ? params - 1 : 0;
    for (size_t i = 0; i < params && n < cMax; ++i) names[n++] = Alloc(f->params[i].name);
    *pcNames = n;
    return S_OK;
  }
  for (const ConstDesc& c : desc_->consts) {
    if (c.id != memid) continue;
    if (cMax > 0) {
      names[0] = Alloc(c.name);
      *pcNames = 1;
    }
    return S_OK;
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

// An HREFTYPE here is a type's index in the library, which GetRefTypeInfo passes to GetTypeInfo. A
// coclass looks its interfaces up by guid, an interface its base by table address; one that isn't
// in this library gives TYPE_E_ELEMENTNOTFOUND.
HRESULT TypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) {
  if (!pRefType) return E_INVALIDARG;
  if (desc_->kind == Kind::CoClass) {
    if (index >= desc_->impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    int i = lib_->IndexOf(desc_->impls[index].iid);
    if (i < 0) return TYPE_E_ELEMENTNOTFOUND;
    *pRefType = HREFTYPE(i);
    return S_OK;
  }
  if ((desc_->kind == Kind::Dual || desc_->kind == Kind::Dispatch) && index == 0 && desc_->base) {
    int i = lib_->IndexOf(desc_->base);
    if (i < 0) return TYPE_E_ELEMENTNOTFOUND;
    *pRefType = HREFTYPE(i);
    return S_OK;
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfo::GetImplTypeFlags(UINT index, INT* flags) {
  if (!flags) return E_INVALIDARG;
  if (desc_->kind == Kind::CoClass) {
    if (index >= desc_->impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *flags = desc_->impls[index].flags;
    return S_OK;
  }
  if ((desc_->kind == Kind::Dual || desc_->kind == Kind::Dispatch) && index == 0) {
    *flags = 0;
    return S_OK;
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

// names[0] is the member and the rest are its parameters, whose ids are their indexes, the
// numbering InvokeMember expects for named arguments. If names[1] is the function's second
// parameter, ids[1] is 1. An unknown parameter keeps MEMBERID_NIL and makes the result
// DISP_E_UNKNOWNNAME, while the others are still filled in.
HRESULT TypeInfo::GetIDsOfNames(LPOLESTR* names, UINT cNames, MEMBERID* ids) {
  if (!names || !ids) return E_INVALIDARG;
  if (cNames == 0) return E_INVALIDARG;
  for (UINT i = 0; i < cNames; ++i) ids[i] = MEMBERID_NIL;
  const FuncDesc* found = nullptr;
  for (const FuncDesc* f : funcs_)
    if (SameName(f->name, names[0])) {
      // A property's get and put share one DISPID; the one with the most named parameters wins.
      if (!found || f->params.size() > found->params.size()) found = f;
    }
  if (desc_->kind == Kind::Module)
    for (const FuncDesc& f : desc_->funcs)
      if (SameName(f.name, names[0])) found = &f;
  if (!found) {
    for (const ConstDesc& c : desc_->consts)
      if (SameName(c.name, names[0])) {
        ids[0] = c.id;
        // A constant has no parameters, so further names can't be resolved.
        return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
      }
    return DISP_E_UNKNOWNNAME;
  }
  ids[0] = found->id;
  HRESULT hr = S_OK;
  for (UINT i = 1; i < cNames; ++i) {
    bool ok = false;
    for (size_t p = 0; p < found->params.size(); ++p)
      if (SameName(found->params[p].name, names[i])) {
        ids[i] = MEMBERID(p);
        ok = true;
        break;
      }
    if (!ok) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

// Picks the member and leaves argument matching to InvokeMember. Works for dual interfaces alone;
// instance is handed on to the thunk as it is, so it has to be the object the thunks of this table
// expect.
HRESULT TypeInfo::Invoke(PVOID instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* excep, UINT* argErr) {
  if (desc_->kind != Kind::Dual) return TYPE_E_BADMODULEKIND;
  if (!instance) return E_INVALIDARG;
  if (!params) return E_INVALIDARG;
  // Pick the member of this DISPID whose kind the flags allow: methods and property gets may be
  // asked for together (scripts do), puts by their own flag.
  const FuncDesc* match = nullptr;
  // The order settles requests with several flags: DISPATCH_METHOD with DISPATCH_PROPERTYGET tries
  // a method first and then a get. The last row lets a putref request fall back to a plain put
  // when there is no putref member.
  static const struct {
    WORD flag;
    INVOKEKIND kind;
  } kOrder[] = {{DISPATCH_METHOD, INVOKE_FUNC},
                {DISPATCH_PROPERTYGET, INVOKE_PROPERTYGET},
                {DISPATCH_PROPERTYPUT, INVOKE_PROPERTYPUT},
                {DISPATCH_PROPERTYPUTREF, INVOKE_PROPERTYPUTREF},
                {DISPATCH_PROPERTYPUTREF, INVOKE_PROPERTYPUT}};
  for (const auto& o : kOrder) {
    if (!(flags & o.flag) || match) continue;
    for (const FuncDesc* f : funcs_)
      if (f->id == memid && f->kind == o.kind && f->thunk) {
        match = f;
        break;
      }
  }
  if (!match) return DISP_E_MEMBERNOTFOUND;
  return InvokeMember(*match, instance, flags, params, result, excep, argErr);
}

// MEMBERID_NIL asks about the type itself. Otherwise functions are searched before constants, so a
// function wins when ids coincide. The outputs are cleared first, and a name is returned even when
// there is no documentation text, which stays null.
HRESULT TypeInfo::GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) {
  if (name) *name = nullptr;
  if (doc) *doc = nullptr;
  if (helpContext) *helpContext = 0;
  if (helpFile) *helpFile = nullptr;
  const std::u16string* n = nullptr;
  const std::u16string* d = nullptr;
  if (memid == MEMBERID_NIL) {
    n = &desc_->name;
    d = &desc_->doc;
  } else {
    for (const FuncDesc* f : funcs_)
      if (f->id == memid) {
        n = &f->name;
        d = &f->doc;
        break;
      }
    if (!n)
      for (const FuncDesc& f : desc_->funcs)
        if (f.id == memid) {
          n = &f.name;
          d = &f.doc;
          break;
        }
    if (!n)
      for (const ConstDesc& c : desc_->consts)
        if (c.id == memid) {
          n = &c.name;
          d = &c.doc;
          break;
        }
  }
  if (!n) return TYPE_E_ELEMENTNOTFOUND;
  if (name) *name = Alloc(*n);
  if (doc && !d->empty()) *doc = Alloc(*d);
  if (helpFile && !lib_->desc()->helpFile.empty()) *helpFile = Alloc(lib_->desc()->helpFile);
  return S_OK;
}

// An entry is reported either by ordinal or by name: a nonzero ordinal is returned with the name
// left null, otherwise the name with ordinal 0.
HRESULT TypeInfo::GetDllEntry(MEMBERID memid, INVOKEKIND, BSTR* dll, BSTR* name, WORD* ordinal) {
  if (dll) *dll = nullptr;
  if (name) *name = nullptr;
  if (ordinal) *ordinal = 0;
  if (desc_->kind != Kind::Module) return TYPE_E_BADMODULEKIND;
  for (const FuncDesc& f : desc_->funcs) {
    if (f.id != memid) continue;
    if (dll) *dll = Alloc(desc_->dllName);
    if (f.ordinal) {
      if (ordinal) *ordinal = f.ordinal;
    } else if (name) {
      *name = Alloc(f.entryName);
    }
    return S_OK;
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfo::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = nullptr;
  if (ref >= lib_->GetTypeInfoCount()) return TYPE_E_ELEMENTNOTFOUND;
  return lib_->GetTypeInfo(ref, pp);
}

HRESULT TypeInfo::AddressOfMember(MEMBERID, INVOKEKIND, PVOID* ppv) {
  if (ppv) *ppv = nullptr;
  return E_NOTIMPL;
}

// Creates an object of the coclass, with the type's guid as the class id and in-process servers
// alone considered.
HRESULT TypeInfo::CreateInstance(IUnknown* outer, REFIID riid, PVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (desc_->kind != Kind::CoClass) return TYPE_E_WRONGTYPEKIND;
  return CoCreateInstance(desc_->guid, outer, CLSCTX_INPROC_SERVER, riid, ppv);
}

HRESULT TypeInfo::GetMops(MEMBERID, BSTR* mops) {
  if (mops) *mops = nullptr;
  return S_OK;
}

HRESULT TypeInfo::GetContainingTypeLib(ITypeLib** pp, UINT* index) {
  if (pp) {
    *pp = lib_;
    lib_->AddRef();
  }
  if (index) *index = index_;
  return S_OK;
}

// ---- TypeLib ----

TypeLib::TypeLib(const LibraryDesc* desc, HMODULE module) : desc_(desc), module_(module) {
  // infos_ and desc->types share their indexes; IndexOf, HREFTYPE values and FindName rely on it.
  for (size_t i = 0; i < desc->types.size(); ++i)
    infos_.push_back(std::make_unique<TypeInfo>(this, desc->types[i], UINT(i)));
}

TypeLib::~TypeLib() {
  // The type infos go before the module, as the tables they point at may lie in it.
  infos_.clear();
  if (module_) FreeLibrary(module_);
}

HRESULT TypeLib::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ITypeLib) {
    *ppv = static_cast<ITypeLib*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Counts references to the type infos too, so the library lives until the last of those is
// released.
ULONG TypeLib::Release() {
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

UINT TypeLib::GetTypeInfoCount() { return UINT(infos_.size()); }

HRESULT TypeLib::GetTypeInfo(UINT index, ITypeInfo** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = nullptr;
  if (index >= infos_.size()) return TYPE_E_ELEMENTNOTFOUND;
  *pp = infos_[index].get();
  // This is the reference that the caller's Release on the type info drops, since TypeInfo
  // forwards to the library.
  AddRef();
  return S_OK;
}

HRESULT TypeLib::GetTypeInfoType(UINT index, TYPEKIND* kind) {
  if (!kind) return E_INVALIDARG;
  if (index >= infos_.size()) return TYPE_E_ELEMENTNOTFOUND;
  *kind = KindOf(desc_->types[index]->kind);
  return S_OK;
}

int TypeLib::IndexOf(REFGUID guid, const TypeDesc* skip) const {
  // Types without a guid would all match GUID_NULL, so it never finds one.
  if (guid == GUID_NULL) return -1;
  for (size_t i = 0; i < desc_->types.size(); ++i)
    if (desc_->types[i] != skip && desc_->types[i]->guid == guid) return int(i);
  return -1;
}

int TypeLib::IndexOf(const TypeDesc* type) const {
  for (size_t i = 0; i < desc_->types.size(); ++i)
    if (desc_->types[i] == type) return int(i);
  return -1;
}

HRESULT TypeLib::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = nullptr;
  int i = IndexOf(guid);
  if (i < 0) return TYPE_E_ELEMENTNOTFOUND;
  return GetTypeInfo(UINT(i), pp);
}

HRESULT TypeLib::GetLibAttr(TLIBATTR** pp) {
  if (!pp) return E_INVALIDARG;
  auto* a = new (std::nothrow) TLIBATTR{};
  if (!a) return E_OUTOFMEMORY;
  a->guid = desc_->libid;
  a->lcid = desc_->lcid;
  a->syskind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
  a->wMajorVerNum = desc_->major;
  a->wMinorVerNum = desc_->minor;
  a->wLibFlags = LIBFLAG_FHASDISKIMAGE;
  *pp = a;
  return S_OK;
}

void TypeLib::ReleaseTLibAttr(TLIBATTR* a) { delete a; }

HRESULT TypeLib::GetTypeComp(ITypeComp** pp) {
  if (pp) *pp = nullptr;
  return E_NOTIMPL;
}

HRESULT TypeLib::GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) {
  // -1 stands for the library itself; other indexes go to the type's own GetDocumentation.
  if (index == -1) {
    if (name) *name = Alloc(desc_->name);
    if (doc) *doc = desc_->doc.empty() ? nullptr : Alloc(desc_->doc);
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = desc_->helpFile.empty() ? nullptr : Alloc(desc_->helpFile);
    return S_OK;
  }
  if (index < 0 || size_t(index) >= infos_.size()) return TYPE_E_ELEMENTNOTFOUND;
  return infos_[size_t(index)]->GetDocumentation(MEMBERID_NIL, name, doc, helpContext, helpFile);
}

// Looks at names of types, functions and constants, not of parameters. No match is still S_OK,
// with *found FALSE.
HRESULT TypeLib::IsName(LPOLESTR name, ULONG, BOOL* found) {
  if (!name || !found) return E_INVALIDARG;
  *found = FALSE;
  for (const TypeDesc* t : desc_->types) {
    bool hit = SameName(t->name, name);
    for (const FuncDesc& f : t->funcs) hit = hit || SameName(f.name, name);
    for (const ConstDesc& c : t->consts) hit = hit || SameName(c.name, name);
    if (hit) {
      *found = TRUE;
      return S_OK;
    }
  }
  return S_OK;
}

// *pcFound is the capacity on entry and the number of hits on return. A type yields at most one
// hit: its own name first, with MEMBERID_NIL, then a function, then a constant. With capacity 2
// and three matching types, the third is left out.
HRESULT TypeLib::FindName(LPOLESTR name, ULONG, ITypeInfo** infos, MEMBERID* ids, USHORT* pcFound) {
  if (!name || !infos || !ids || !pcFound) return E_INVALIDARG;
  USHORT max = *pcFound, n = 0;
  for (size_t i = 0; i < desc_->types.size() && n < max; ++i) {
    const TypeDesc* t = desc_->types[i];
    MEMBERID id = MEMBERID_NIL;
    bool hit = SameName(t->name, name);
    for (const FuncDesc& f : t->funcs)
      if (!hit && SameName(f.name, name)) {
        hit = true;
        id = f.id;
      }
    for (const ConstDesc& c : t->consts)
      if (!hit && SameName(c.name, name)) {
        hit = true;
        id = c.id;
      }
    if (!hit) continue;
    infos[n] = infos_[i].get();
    AddRef();
    ids[n] = id;
    ++n;
  }
  *pcFound = n;
  return S_OK;
}

}  // namespace zrcom

namespace zr::typeinfo {

// The variant belongs to the caller, who clears it; a string is a fresh copy. Whole numbers are
// kept in i and cut to the width of vt, so 300 as VT_UI1 comes out as 44.
void Value::ToVariant(VARIANT* out) const {
  VariantInit(out);
  switch (vt) {
    case VT_EMPTY:
      return;
    case VT_BSTR:
      out->bstrVal = SysAllocStringLen(s.data(), UINT(s.size()));
      break;
    case VT_R8:
    case VT_DATE:
      out->dblVal = d;
      break;
    case VT_R4:
      out->fltVal = float(d);
      break;
    case VT_BOOL:
    case VT_I2:
      out->iVal = SHORT(i);
      break;
    case VT_UI2:
      out->uiVal = USHORT(i);
      break;
    case VT_I1:
    case VT_UI1:
      out->bVal = BYTE(i);
      break;
    case VT_I8:
    case VT_UI8:
      out->llVal = i;
      break;
    default:
      out->lVal = LONG(i);
      break;
  }
  out->vt = vt;
}

// The library keeps the pointer desc rather than a copy, so the tables must outlive it. No module
// is passed, so nothing is unloaded at the end.
HRESULT CreateTypeLib(const LibraryDesc* desc, ITypeLib** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!desc) return E_INVALIDARG;
  auto* lib = new (std::nothrow) zrcom::TypeLib(desc, nullptr);
  if (!lib) return E_OUTOFMEMORY;
  *out = lib;
  return S_OK;
}

}  // namespace zr::typeinfo
