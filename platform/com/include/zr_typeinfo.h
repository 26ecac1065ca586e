// Type information from tables in the code (there is no IDL compiler here).
//
// A module describes its type library as C++ data: interfaces (dual, or pure dispinterfaces),
// coclasses, enumerations and modules with constants or DLL functions. A dual interface's
// members are bound to the interface's member functions, so that ITypeInfo::Invoke (and
// everything built on it: IDispatchImpl, CreateStdDispatch, DispInvoke) calls them with typed
// arguments unpacked from the VARIANTs:
//
//   static const zr::typeinfo::TypeDesc kCalc =
//       zr::typeinfo::Dual<ICalc>(u"ICalc", u"A calculator")
//           .Method<&ICalc::Add>(1, u"Add", {u"a", u"b"})                // last pointer: [out, retval]
//           .PropGet<&ICalc::get_Enabled>(2, u"Enabled", {Ret(VT_BOOL)})
//           .PropPut<&ICalc::put_Enabled>(2, u"Enabled", {Arg(u"value", VT_BOOL)})
//           .Method<&ICalc::Scale>(3, u"Scale", {u"x", Def(u"factor", 2)});
//
// Parameter names are given for the parameters in order. A member function whose parameter
// count is one more than the names given has its last (pointer) parameter as [out, retval];
// pointer parameters that are named are passed by reference ([in, out]). Types come from the
// C++ parameter types (LONG: VT_I4, SHORT: VT_I2, BSTR: VT_BSTR, double: VT_R8, VARIANT,
// interface pointers: VT_DISPATCH or VT_UNKNOWN, enumerations: VT_I4, ...); Arg/Ret with a
// VARTYPE override that where C++ cannot tell (VARIANT_BOOL is a SHORT, DATE a double).
// Enumerations need a fixed underlying type (enum E : LONG), so that every value a client sends
// is one the member can hold and check.
//
// A module exports its library with ZR_EXPORT_TYPELIB(desc), so that LoadTypeLib on the module's
// path (the path RegisterTypeLib writes) finds it.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "oleauto.h"

namespace zr::typeinfo {

// ---- values (constants and defaults) ----

struct Value {
  VARTYPE vt = VT_EMPTY;
  LONGLONG i = 0;
  double d = 0;
  std::u16string s;

  Value() = default;
  Value(int v) : vt(VT_I4), i(v) {}
  Value(bool v) : vt(VT_BOOL), i(v ? VARIANT_TRUE : VARIANT_FALSE) {}
  Value(double v) : vt(VT_R8), d(v) {}
  Value(const char16_t* v) : vt(VT_BSTR), s(v ? v : u"") {}
  static Value Typed(VARTYPE vt, LONGLONG v) {
    Value x;
    x.vt = vt;
    x.i = v;
    return x;
  }
  // A new VARIANT holding the value (the caller clears it).
  void ToVariant(VARIANT* out) const;
};

// ---- parameters ----

enum ArgFlags : unsigned { kArgNone = 0, kArgOptional = 1, kArgDefault = 2, kArgRetval = 4 };

struct ArgDesc {
  const char16_t* name = nullptr;
  VARTYPE vt = VT_EMPTY;  // VT_EMPTY: from the C++ type
  unsigned flags = kArgNone;
  Value def;

  ArgDesc(const char16_t* n) : name(n) {}
  ArgDesc(const char16_t* n, VARTYPE t, unsigned f = kArgNone, Value d = {}) : name(n), vt(t), flags(f), def(std::move(d)) {}
};
inline ArgDesc Arg(const char16_t* name, VARTYPE vt) { return ArgDesc(name, vt); }
// [optional]: a missing VARIANT argument arrives as VT_ERROR/DISP_E_PARAMNOTFOUND, any other
// type as its zero value.
inline ArgDesc Opt(const char16_t* name, VARTYPE vt = VT_EMPTY) { return ArgDesc(name, vt, kArgOptional); }
// [optional, defaultvalue(v)].
inline ArgDesc Def(const char16_t* name, Value v, VARTYPE vt = VT_EMPTY) {
  return ArgDesc(name, vt, kArgOptional | kArgDefault, std::move(v));
}
// The [out, retval] parameter, named only to give its type.
inline ArgDesc Ret(VARTYPE vt) { return ArgDesc(u"", vt, kArgRetval); }

struct ParamDesc {
  std::u16string name;
  VARTYPE vt = VT_EMPTY;  // the base type
  bool byref = false;
  unsigned flags = kArgNone;
  Value def;
};

// Calls the member with arguments already coerced to the parameter types (in declaration order;
// by-reference ones as VT_BYREF variants) and stores an [out, retval] in *result as retVt.
using Thunk = HRESULT (*)(void* self, VARIANTARG* args, VARIANT* result, VARTYPE retVt);

struct FuncDesc {
  DISPID id = DISPID_UNKNOWN;
  std::u16string name;
  std::u16string doc;
  INVOKEKIND kind = INVOKE_FUNC;
  std::vector<ParamDesc> params;  // without the retval
  VARTYPE retVt = VT_EMPTY;       // VT_EMPTY: no [out, retval]
  Thunk thunk = nullptr;          // null: described only (events, DLL functions)
  WORD flags = 0;                 // FUNCFLAG_*
  // Module functions: the exported name or ordinal in dllName.
  std::u16string entryName;
  WORD ordinal = 0;
  bool hresult = true;  // false: the function returns retVt itself (DLL functions)
};

struct ConstDesc {
  std::u16string name;
  MEMBERID id = 0;
  VARTYPE declVt = VT_I4;  // the declared type (VT_LPSTR for string constants)
  Value value;
  std::u16string doc;
};

enum class Kind { Enum, Module, Dual, Dispatch, CoClass };

struct ImplDesc {
  GUID iid;
  int flags = 0;  // IMPLTYPEFLAG_*
};

struct TypeDesc {
  Kind kind = Kind::Dual;
  std::u16string name;
  GUID guid = GUID_NULL;
  std::u16string doc;
  WORD typeFlags = 0;
  const TypeDesc* base = nullptr;  // the interface this one extends (null: IDispatch)
  std::vector<FuncDesc> funcs;
  std::vector<ConstDesc> consts;
  std::vector<ImplDesc> impls;  // coclasses
  std::u16string dllName;       // modules

  TypeDesc&& Doc(const char16_t* d) && {
    doc = d;
    return std::move(*this);
  }
  TypeDesc&& Flags(WORD f) && {
    typeFlags |= f;
    return std::move(*this);
  }
  TypeDesc&& Inherits(const TypeDesc& b) && {
    base = &b;
    return std::move(*this);
  }

  // Members of a dual interface, bound to its member functions.
  template <auto M>
  TypeDesc&& Method(DISPID id, const char16_t* n, std::initializer_list<ArgDesc> args = {}) &&;
  template <auto M>
  TypeDesc&& PropGet(DISPID id, const char16_t* n, std::initializer_list<ArgDesc> args = {}) &&;
  template <auto M>
  TypeDesc&& PropPut(DISPID id, const char16_t* n, std::initializer_list<ArgDesc> args = {}) &&;
  template <auto M>
  TypeDesc&& PropPutRef(DISPID id, const char16_t* n, std::initializer_list<ArgDesc> args = {}) &&;

  // Members described without a binding (dispinterfaces such as event sets): the signature's
  // parameter types give the VARTYPEs; a non-void result is the retval.
  template <class Sig>
  TypeDesc&& DispMethod(DISPID id, const char16_t* n, std::initializer_list<ArgDesc> args = {}) &&;

  // Enumerations and modules.
  TypeDesc&& Const(const char16_t* n, Value v, VARTYPE declVt = VT_EMPTY) && {
    ConstDesc c;
    c.name = n;
    c.id = MEMBERID(consts.size());
    c.declVt = declVt != VT_EMPTY ? declVt : kind == Kind::Enum ? VARTYPE(VT_I4) : v.vt == VT_BSTR ? VARTYPE(VT_LPSTR) : v.vt;
    c.value = std::move(v);
    consts.push_back(std::move(c));
    return std::move(*this);
  }
  // A module function exported by dllName: by ordinal (non-zero) or by name.
  TypeDesc&& DllFunc(const char16_t* n, WORD ordinal, VARTYPE ret, std::initializer_list<ArgDesc> args) &&;

  // Coclasses.
  TypeDesc&& Implements(const GUID& iid, int flags = 0) && {
    impls.push_back({iid, flags});
    return std::move(*this);
  }

 private:
  template <auto M>
  TypeDesc&& Bound(INVOKEKIND kind, DISPID id, const char16_t* n, std::initializer_list<ArgDesc> args) &&;
};

struct LibraryDesc {
  GUID libid = GUID_NULL;
  WORD major = 1, minor = 0;
  LCID lcid = 0;
  std::u16string name;
  std::u16string doc;
  std::u16string helpFile;
  std::vector<const TypeDesc*> types;
};

inline TypeDesc Dual(const char16_t* name, const GUID& iid) {
  TypeDesc t;
  t.kind = Kind::Dual;
  t.name = name;
  t.guid = iid;
  t.typeFlags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION;
  return t;
}
template <class I>
TypeDesc Dual(const char16_t* name) {
  return Dual(name, __uuidof(I));
}
inline TypeDesc DispInterface(const char16_t* name, const GUID& diid) {
  TypeDesc t;
  t.kind = Kind::Dispatch;
  t.name = name;
  t.guid = diid;
  t.typeFlags = TYPEFLAG_FDISPATCHABLE;
  return t;
}
inline TypeDesc CoClass(const char16_t* name, const GUID& clsid) {
  TypeDesc t;
  t.kind = Kind::CoClass;
  t.name = name;
  t.guid = clsid;
  t.typeFlags = TYPEFLAG_FCANCREATE;
  return t;
}
inline TypeDesc Enum(const char16_t* name, const GUID& guid = GUID_NULL) {
  TypeDesc t;
  t.kind = Kind::Enum;
  t.name = name;
  t.guid = guid;
  return t;
}
inline TypeDesc Module(const char16_t* name, const GUID& guid = GUID_NULL, const char16_t* dll = u"") {
  TypeDesc t;
  t.kind = Kind::Module;
  t.name = name;
  t.guid = guid;
  t.dllName = dll;
  return t;
}

// ---- the type library object over a table ----

// An ITypeLib over the table, which must outlive it. One reference for the caller.
HRESULT CreateTypeLib(const LibraryDesc* desc, ITypeLib** out);

// ---- C++ types and VARTYPEs ----

namespace detail {

template <class T>
inline constexpr bool kIsInterfacePtr =
    std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>> &&
    std::is_base_of_v<IUnknown, std::remove_pointer_t<T>>;

template <class T>
constexpr VARTYPE VtOf() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, VARIANT>) return VT_VARIANT;
  else if constexpr (std::is_same_v<U, BSTR> || std::is_same_v<U, LPCOLESTR>) return VT_BSTR;
  else if constexpr (kIsInterfacePtr<U>) {
    if constexpr (std::is_base_of_v<IDispatch, std::remove_pointer_t<U>>) return VT_DISPATCH;
    else return VT_UNKNOWN;
  } else if constexpr (std::is_enum_v<U>) return VT_I4;
  else if constexpr (std::is_same_v<U, bool>) return VT_BOOL;
  else if constexpr (std::is_same_v<U, double>) return VT_R8;
  else if constexpr (std::is_same_v<U, float>) return VT_R4;
  else if constexpr (std::is_same_v<U, CY>) return VT_CY;
  else if constexpr (std::is_same_v<U, SAFEARRAY*>) return VT_ARRAY | VT_VARIANT;
  else if constexpr (std::is_integral_v<U>) {
    if constexpr (sizeof(U) == 1) return std::is_signed_v<U> ? VT_I1 : VT_UI1;
    else if constexpr (sizeof(U) == 2) return std::is_signed_v<U> ? VT_I2 : VT_UI2;
    else if constexpr (sizeof(U) == 4) return std::is_signed_v<U> ? VT_I4 : VT_UI4;
    else return std::is_signed_v<U> ? VT_I8 : VT_UI8;
  } else {
    static_assert(sizeof(U) == 0, "no automation type for this C++ type");
    return VT_EMPTY;
  }
}

// Pointer parameters that are by-reference (not strings, interfaces or arrays themselves).
template <class T>
inline constexpr bool kIsRefParam = std::is_pointer_v<T> && !std::is_same_v<T, BSTR> &&
                                    !std::is_same_v<T, LPCOLESTR> && !kIsInterfacePtr<T> &&
                                    !std::is_same_v<T, SAFEARRAY*>;

template <class T>
constexpr VARTYPE BaseVtOf() {
  if constexpr (kIsRefParam<T>) return VtOf<std::remove_pointer_t<T>>();
  else return VtOf<T>();
}

// Reads a value of type T out of a VARIANT already of T's VARTYPE (or retVt).
template <class T>
T Read(VARIANTARG& v) {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, VARIANT>) return v;
  else if constexpr (std::is_same_v<U, BSTR> || std::is_same_v<U, LPCOLESTR>) return v.bstrVal;
  else if constexpr (std::is_same_v<U, SAFEARRAY*>) return v.parray;
  else if constexpr (std::is_same_v<U, bool>) return v.boolVal != VARIANT_FALSE;
  else if constexpr (std::is_same_v<U, double>) return v.dblVal;
  else if constexpr (std::is_same_v<U, float>) return v.fltVal;
  else if constexpr (std::is_same_v<U, CY>) return v.cyVal;
  else if constexpr (std::is_enum_v<U>) {
    // Any 32-bit value a client sends must be representable: the member checks it.
    static_assert(requires { U{std::underlying_type_t<U>{}}; },
                  "enumerations passed through automation need a fixed underlying type (enum E : LONG)");
    return U{std::underlying_type_t<U>(v.lVal)};
  } else {
    static_assert(std::is_integral_v<U>);
    if constexpr (sizeof(U) == 1) return U(v.bVal);
    else if constexpr (sizeof(U) == 2) return U(v.iVal);
    else if constexpr (sizeof(U) == 4) return U(v.lVal);
    else return U(v.llVal);
  }
}

// Stores an out value in *out as type vt (taking over strings and references).
template <class T>
void Store(VARIANT* out, T value, VARTYPE vt) {
  using U = std::remove_cv_t<T>;
  VariantInit(out);
  if constexpr (std::is_same_v<U, VARIANT>) {
    *out = value;
    return;
  } else if constexpr (kIsInterfacePtr<U>) {
    if constexpr (std::is_convertible_v<U, IDispatch*>) {
      if (vt == VT_DISPATCH) out->pdispVal = value;
      else out->punkVal = value;
    } else {
      out->punkVal = value;
    }
  } else if constexpr (std::is_same_v<U, BSTR>) out->bstrVal = value;
  else if constexpr (std::is_same_v<U, SAFEARRAY*>) out->parray = value;
  else if constexpr (std::is_same_v<U, bool>) out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  else if constexpr (std::is_same_v<U, double>) out->dblVal = value;
  else if constexpr (std::is_same_v<U, float>) out->fltVal = value;
  else if constexpr (std::is_same_v<U, CY>) out->cyVal = value;
  else if constexpr (std::is_enum_v<U>) out->lVal = LONG(value);
  else {
    if constexpr (sizeof(U) == 1) out->bVal = BYTE(value);
    else if constexpr (sizeof(U) == 2) out->iVal = SHORT(value);
    else if constexpr (sizeof(U) == 4) out->lVal = LONG(value);
    else out->llVal = LONGLONG(value);
  }
  out->vt = vt;
}

// One argument as the member receives it: interface pointers are queried for the parameter's
// interface (and released after the call).
template <class T>
struct Holder {
  HRESULT hr = S_OK;
  T value{};
  explicit Holder(VARIANTARG& v) {
    if constexpr (kIsRefParam<T>) value = static_cast<T>(v.byref);
    else if constexpr (kIsInterfacePtr<T>) {
      using I = std::remove_pointer_t<T>;
      IUnknown* p = v.vt == VT_DISPATCH ? static_cast<IUnknown*>(v.pdispVal) : v.punkVal;
      if (!p) return;
      if constexpr (std::is_same_v<I, IUnknown> || std::is_same_v<I, IDispatch>) {
        value = static_cast<T>(p);
        p->AddRef();
      } else {
        hr = p->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&value));
        if (FAILED(hr)) {
          value = nullptr;
          hr = DISP_E_TYPEMISMATCH;
        }
      }
    } else value = Read<T>(v);
  }
  ~Holder() {
    if constexpr (kIsInterfacePtr<T>)
      if (value) value->Release();
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
};

template <class M>
struct Member;
template <class C, class... A>
struct Member<HRESULT (C::*)(A...)> {
  using Class = C;
  using Args = std::tuple<A...>;
  static constexpr size_t kCount = sizeof...(A);
};

template <auto M, bool kRet, size_t... I>
HRESULT CallImpl(void* self, VARIANTARG* args, VARIANT* result, VARTYPE retVt, std::index_sequence<I...>) {
  using Traits = Member<decltype(M)>;
  using C = typename Traits::Class;
  C* obj = static_cast<C*>(self);
  std::tuple<Holder<std::tuple_element_t<I, typename Traits::Args>>...> held(args[I]...);
  HRESULT hr = S_OK;
  ((hr = FAILED(hr) ? hr : std::get<I>(held).hr), ...);
  if (FAILED(hr)) return hr;
  if constexpr (kRet) {
    using RetPtr = std::tuple_element_t<Traits::kCount - 1, typename Traits::Args>;
    static_assert(std::is_pointer_v<RetPtr>, "the retval parameter must be a pointer");
    using R = std::remove_pointer_t<RetPtr>;
    // A last parameter that is an interface (an [in] object) is never a retval.
    if constexpr (std::is_abstract_v<R>) {
      return E_UNEXPECTED;
    } else {
      R out{};
      if constexpr (std::is_same_v<R, VARIANT>) VariantInit(&out);
      hr = (obj->*M)(std::get<I>(held).value..., &out);
      if (SUCCEEDED(hr)) Store<R>(result, out, retVt);
      return hr;
    }
  } else {
    (void)result;
    (void)retVt;
    return (obj->*M)(std::get<I>(held).value...);
  }
}

template <auto M, bool kRet>
HRESULT Call(void* self, VARIANTARG* args, VARIANT* result, VARTYPE retVt) {
  using Traits = Member<decltype(M)>;
  constexpr size_t n = kRet ? Traits::kCount - 1 : Traits::kCount;
  return CallImpl<M, kRet>(self, args, result, retVt, std::make_index_sequence<n>());
}

template <class Tuple, size_t... I>
std::vector<ParamDesc> ParamsOf(std::initializer_list<ArgDesc> args, size_t count, std::index_sequence<I...>) {
  constexpr VARTYPE vts[] = {BaseVtOf<std::tuple_element_t<I, Tuple>>()..., VT_EMPTY};
  constexpr bool refs[] = {kIsRefParam<std::tuple_element_t<I, Tuple>>..., false};
  std::vector<ParamDesc> out;
  const ArgDesc* arg = args.begin();
  for (size_t i = 0; i < count; ++i) {
    while (arg != args.end() && (arg->flags & kArgRetval)) ++arg;
    ParamDesc p;
    p.vt = vts[i];
    p.byref = refs[i];
    if (arg != args.end()) {
      p.name = arg->name ? arg->name : u"";
      if (arg->vt != VT_EMPTY) p.vt = arg->vt;
      p.flags = arg->flags;
      p.def = arg->def;
      ++arg;
    }
    out.push_back(std::move(p));
  }
  return out;
}

template <class Tuple>
VARTYPE LastVt() {
  constexpr size_t n = std::tuple_size_v<Tuple>;
  if constexpr (n == 0) return VT_EMPTY;
  else return BaseVtOf<std::tuple_element_t<n - 1, Tuple>>();
}

}  // namespace detail

template <auto M>
TypeDesc&& TypeDesc::Bound(INVOKEKIND k, DISPID id, const char16_t* n, std::initializer_list<ArgDesc> args) && {
  using Traits = detail::Member<decltype(M)>;
  using Args = typename Traits::Args;
  size_t named = 0;
  const ArgDesc* retDesc = nullptr;
  for (const ArgDesc& a : args) {
    if (a.flags & kArgRetval) retDesc = &a;
    else ++named;
  }
  bool hasRet = named + 1 == Traits::kCount;
  FuncDesc f;
  f.id = id;
  f.name = n;
  f.kind = k;
  // A member without parameters has no retval to look at.
  constexpr bool lastIsPointer = [] {
    if constexpr (Traits::kCount > 0) return std::is_pointer_v<std::tuple_element_t<Traits::kCount - 1, Args>>;
    else return false;
  }();
  if constexpr (lastIsPointer) {
    if (hasRet) {
      f.retVt = retDesc && retDesc->vt != VT_EMPTY ? retDesc->vt : detail::LastVt<Args>();
      f.thunk = &detail::Call<M, true>;
    } else {
      f.thunk = &detail::Call<M, false>;
    }
  } else {
    hasRet = false;
    f.thunk = &detail::Call<M, false>;
  }
  f.params = detail::ParamsOf<Args>(args, hasRet ? Traits::kCount - 1 : Traits::kCount,
                                    std::make_index_sequence<Traits::kCount>());
  funcs.push_back(std::move(f));
  return std::move(*this);
}

template <auto M>
TypeDesc&& TypeDesc::Method(DISPID id, const char16_t* n, std::initializer_list<ArgDesc> args) && {
  return std::move(*this).template Bound<M>(INVOKE_FUNC, id, n, args);
}
template <auto M>
TypeDesc&& TypeDesc::PropGet(DISPID id, const char16_t* n, std::initializer_list<ArgDesc> args) && {
  return std::move(*this).template Bound<M>(INVOKE_PROPERTYGET, id, n, args);
}
template <auto M>
TypeDesc&& TypeDesc::PropPut(DISPID id, const char16_t* n, std::initializer_list<ArgDesc> args) && {
  return std::move(*this).template Bound<M>(INVOKE_PROPERTYPUT, id, n, args);
}
template <auto M>
TypeDesc&& TypeDesc::PropPutRef(DISPID id, const char16_t* n, std::initializer_list<ArgDesc> args) && {
  return std::move(*this).template Bound<M>(INVOKE_PROPERTYPUTREF, id, n, args);
}

namespace detail {
template <class Sig>
struct Signature;
template <class R, class... A>
struct Signature<R(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};
}  // namespace detail

template <class Sig>
TypeDesc&& TypeDesc::DispMethod(DISPID id, const char16_t* n, std::initializer_list<ArgDesc> args) && {
  using S = detail::Signature<Sig>;
  using Args = typename S::Args;
  FuncDesc f;
  f.id = id;
  f.name = n;
  f.kind = INVOKE_FUNC;
  f.flags = 0;
  if constexpr (!std::is_void_v<typename S::Result>) f.retVt = detail::VtOf<typename S::Result>();
  f.params = detail::ParamsOf<Args>(args, std::tuple_size_v<Args>,
                                    std::make_index_sequence<std::tuple_size_v<Args>>());
  funcs.push_back(std::move(f));
  return std::move(*this);
}

inline TypeDesc&& TypeDesc::DllFunc(const char16_t* n, WORD ord, VARTYPE ret, std::initializer_list<ArgDesc> args) && {
  FuncDesc f;
  f.id = MEMBERID(0x60000000 + funcs.size());
  f.name = n;
  f.kind = INVOKE_FUNC;
  f.retVt = ret;
  f.hresult = false;
  f.entryName = n;
  f.ordinal = ord;
  for (const ArgDesc& a : args) {
    ParamDesc p;
    p.name = a.name ? a.name : u"";
    p.vt = a.vt;
    p.flags = a.flags;
    f.params.push_back(std::move(p));
  }
  funcs.push_back(std::move(f));
  return std::move(*this);
}

}  // namespace zr::typeinfo

// The name of the export through which LoadTypeLib finds a module's tables.
#define ZR_TYPELIB_EXPORT_NAME "ZrGetTypeLibrary"
typedef const zr::typeinfo::LibraryDesc* (*ZRGETTYPELIBRARY)();

// Exports the module's type library (one per module).
#define ZR_EXPORT_TYPELIB(descExpr) \
  extern "C" __attribute__((visibility("default"))) const zr::typeinfo::LibraryDesc* ZrGetTypeLibrary() { return &(descExpr); }
