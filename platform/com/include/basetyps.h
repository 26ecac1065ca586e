// Interface declaration macros and interface identifiers bound to types.
//
// Interfaces are plain structs of pure virtual functions:
//
//   ZR_INTERFACE(IAdder, "5A1F3C20-7E41-4C8B-9D52-0E6B7A2C4F10") : public IUnknown {
//     STDMETHOD(Add)(LONG a, LONG b, LONG* sum) PURE;
//   };
//
// ZR_INTERFACE declares the struct, the constant IID_IAdder and zr_uuidof<IAdder>, so that
// __uuidof(IAdder), IID_PPV_ARGS(&p) and smart pointers find the identifier. For an interface
// declared elsewhere: ZR_DEFINE_IID(IAdder, "...") after its declaration, or
// ZR_DEFINE_UUIDOF(Type, existingGuidConstant) to bind a type to a GUID that already exists
// (a class's CLSID, say). Both go in the namespace of the type.
#pragma once

#include <type_traits>

#include "win32/types.h"

#ifndef interface
#define interface struct
#endif

#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODV(method) virtual HRESULT STDMETHODVCALLTYPE method
#define STDMETHODV_(type, method) virtual type STDMETHODVCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define STDMETHODIMPV HRESULT STDMETHODVCALLTYPE
#define STDMETHODIMPV_(type) type STDMETHODVCALLTYPE
#define STDMETHODVCALLTYPE
#define PURE = 0
#define THIS_
#define THIS void
#define IFACEMETHOD(method) STDMETHOD(method)
#define IFACEMETHOD_(type, method) STDMETHOD_(type, method)
#define IFACEMETHODIMP STDMETHODIMP
#define IFACEMETHODIMP_(type) STDMETHODIMP_(type)

#define DECLARE_INTERFACE(iface) interface iface
#define DECLARE_INTERFACE_(iface, baseiface) interface iface : public baseiface

#ifndef EXTERN_C
#define EXTERN_C extern "C"
#endif
// Functions that modules export by name (DllGetClassObject, DllRegisterServer, ...).
#define STDAPI EXTERN_C HRESULT STDAPICALLTYPE
#define STDAPI_(type) EXTERN_C type STDAPICALLTYPE
#define STDAPIV EXTERN_C HRESULT
#define STDAPIV_(type) EXTERN_C type
// Functions of the platform itself (C++ linkage).
#define WINOLEAPI HRESULT STDAPICALLTYPE
#define WINOLEAPI_(type) type STDAPICALLTYPE
#define WINOLEAUTAPI HRESULT STDAPICALLTYPE
#define WINOLEAUTAPI_(type) type STDAPICALLTYPE

// ---- GUID text at compile time ----
namespace zr::detail {

consteval unsigned GuidHexDigit(char c) {
  if (c >= '0' && c <= '9') return unsigned(c - '0');
  if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return unsigned(c - 'A' + 10);
  throw "GUID text: not a hexadecimal digit";
}

consteval unsigned long long GuidHex(const char* s, int pos, int n) {
  unsigned long long v = 0;
  for (int i = 0; i < n; ++i) v = (v << 4) | GuidHexDigit(s[pos + i]);
  return v;
}

template <size_t N>
consteval GUID ParseGuid(const char (&text)[N]) {
  // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", with or without braces.
  static_assert(N == 37 || N == 39, "GUID text must have 36 characters, or 38 with braces");
  const char* s = text;
  if constexpr (N == 39) {
    if (text[0] != '{' || text[37] != '}') throw "GUID text: braces expected";
    s = text + 1;
  }
  if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') throw "GUID text: hyphens expected";
  GUID g{};
  g.Data1 = DWORD(GuidHex(s, 0, 8));
  g.Data2 = WORD(GuidHex(s, 9, 4));
  g.Data3 = WORD(GuidHex(s, 14, 4));
  g.Data4[0] = BYTE(GuidHex(s, 19, 2));
  g.Data4[1] = BYTE(GuidHex(s, 21, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = BYTE(GuidHex(s, 24 + 2 * i, 2));
  return g;
}

}  // namespace zr::detail

// The GUID of a type, found through zr_iid_of(T*) declared by the macros below in the type's
// own namespace (argument-dependent lookup), or through an explicit specialisation.
template <class T>
struct zr_uuidof {
  static constexpr const GUID& value = zr_iid_of(static_cast<T*>(nullptr));
};

// Binds a declared type to an existing GUID constant; use it in the type's namespace.
#define ZR_DEFINE_UUIDOF(type, guid) \
  [[maybe_unused]] inline constexpr const GUID& zr_iid_of(type*) { return (guid); } \
  static_assert(true, "")

#define ZR_DEFINE_IID(iface, text)                                           \
  inline constexpr IID IID_##iface = ::zr::detail::ParseGuid(text);          \
  ZR_DEFINE_UUIDOF(iface, IID_##iface)

// Declares the interface struct with its identifier; continue with ": public Base { ... };".
#define ZR_INTERFACE(iface, text) \
  struct iface;                   \
  ZR_DEFINE_IID(iface, text);     \
  struct iface

// As DECLARE_INTERFACE_ with the identifier given.
#define DECLARE_INTERFACE_IID_(iface, baseiface, text) ZR_INTERFACE(iface, text) : public baseiface

// __uuidof for a type (not an expression).
#define __uuidof(type) (::zr_uuidof<std::remove_cv_t<type>>::value)

template <class T>
void** IID_PPV_ARGS_Helper(T** pp) {
  return reinterpret_cast<void**>(pp);
}
#define IID_PPV_ARGS(ppType) \
  ::zr_uuidof<std::remove_cv_t<std::remove_reference_t<decltype(**(ppType))>>>::value, IID_PPV_ARGS_Helper(ppType)
