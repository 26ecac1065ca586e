// Type information from tables: the library and type answers, and IDispatch over a described
// dual interface (CreateStdDispatch): names, argument coercion, defaults, named and by-reference
// arguments, properties, errors with their EXCEPINFO; registration of a library.
#include <ole2.h>
#include <zr_typeinfo.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zr_test.h"

namespace {

// Describes a small dual interface, an enumeration and two modules in tables, builds a type
// library from them, and checks both what the library reports and how calls are dispatched from
// it. The fixture creates the library, takes the interface's type information from it, and wraps a
// plain C++ object in a standard dispatch object; tests then call by DISPID through that wrapper.
// The object refuses the IDispatch methods itself, so results must come from the tables. The
// number after each method is its DISPID, shared by the get and put of a property. The last test
// writes the library to the registry and removes it again.
ZR_INTERFACE(IZRShape, "9B0C3A21-77E4-4F7B-8C11-2F6A5D0E9B31") : public IDispatch {
  STDMETHOD(Area)(LONG w, LONG h, LONG * area) PURE;                  // 1
  STDMETHOD(get_Label)(BSTR * label) PURE;                            // 2
  STDMETHOD(put_Label)(BSTR label) PURE;                              // 2
  STDMETHOD(Grow)(double by, LONG times, double* size) PURE;         // 3, times defaults to 2
  STDMETHOD(Kind)(VARIANT v, BSTR * kind) PURE;                       // 4, v optional
  STDMETHOD(Twice)(LONG * value) PURE;                                // 5, by reference
  STDMETHOD(get_Visible)(VARIANT_BOOL * on) PURE;                     // 6
  STDMETHOD(put_Visible)(VARIANT_BOOL on) PURE;                       // 6
  STDMETHOD(Fail)(LONG code) PURE;                                    // 7
};

DEFINE_GUID(LIBID_ZRShapeLib, 0x9B0C3A20, 0x77E4, 0x4F7B, 0x8C, 0x11, 0x2F, 0x6A, 0x5D, 0x0E, 0x9B, 0x31);

namespace ti = zr::typeinfo;

// The order of the entries sets the function index, which is not the DISPID: Area is 0, the Label
// pair 1 and 2, Grow 3, Kind 4, Twice 5, the Visible pair 6 and 7, Fail 8. Tests fetch
// descriptions by that index, so a new entry belongs at the end. Visible names VT_BOOL explicitly
// because VARIANT_BOOL is a 16-bit integer in C++ and cannot be told from VT_I2 by its type.
const ti::TypeDesc kShape = ti::Dual<IZRShape>(u"IZRShape")
                                .Doc(u"A shape")
                                .Method<&IZRShape::Area>(1, u"Area", {u"w", u"h"})
                                .PropGet<&IZRShape::get_Label>(2, u"Label")
                                .PropPut<&IZRShape::put_Label>(2, u"Label", {u"label"})
                                .Method<&IZRShape::Grow>(3, u"Grow", {u"by", ti::Def(u"times", 2)})
                                .Method<&IZRShape::Kind>(4, u"Kind", {ti::Opt(u"v")})
                                .Method<&IZRShape::Twice>(5, u"Twice", {u"value"})
                                .PropGet<&IZRShape::get_Visible>(6, u"Visible", {ti::Ret(VT_BOOL)})
                                .PropPut<&IZRShape::put_Visible>(6, u"Visible", {ti::Arg(u"on", VT_BOOL)})
                                .Method<&IZRShape::Fail>(7, u"Fail", {u"code"});
// Constants are also fetched by position: index 2 is zrBlue, whose value is 4.
const ti::TypeDesc kColour = ti::Enum(u"ZRColour").Const(u"zrRed", 1).Const(u"zrGreen", 2).Const(u"zrBlue", 4);
const ti::TypeDesc kNames = ti::Module(u"ZRShapeNames").Const(u"zrShapeSquare", u"{SQUARE}");
// A function exported by ordinal, 10, rather than by name; the DLL name is just text that
// GetDllEntry hands back.
const ti::TypeDesc kFuncs =
    ti::Module(u"ZRShapeFunctions", GUID_NULL, u"SHAPE.DLL").DllFunc(u"ShapeText", 10, VT_BSTR, {ti::Arg(u"code", VT_I4)});

const ti::LibraryDesc kLib = [] {
  ti::LibraryDesc l;
  l.libid = LIBID_ZRShapeLib;
  l.major = 2;
  l.minor = 1;
  l.name = u"ZRShapeLib";
  l.doc = u"Shapes";
  // The order gives the indexes passed to GetTypeInfo: shape 0, colours 1, names 2, functions 3.
  // The descriptions are listed by address, so they must live as long as the library does.
  l.types = {&kShape, &kColour, &kNames, &kFuncs};
  return l;
}();

// The target of the dispatched calls. It is a member of the fixture, so its reference counting is
// a dummy and it must outlive the dispatch object that points to it.
class Shape final : public IZRShape {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(IZRShape)) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  STDMETHODIMP Area(LONG w, LONG h, LONG* area) override {
    *area = w * h;
    return S_OK;
  }
  // The caller receives a newly allocated string and has to free it.
  STDMETHODIMP get_Label(BSTR* label) override {
    *label = SysAllocString(label_.c_str());
    return S_OK;
  }
  STDMETHODIMP put_Label(BSTR label) override {
    // A null BSTR is a valid empty string in COM, so it is stored as one.
    label_ = label ? label : u"";
    return S_OK;
  }
  STDMETHODIMP Grow(double by, LONG times, double* size) override {
    *size = by * times;
    return S_OK;
  }
  // VT_ERROR with DISP_E_PARAMNOTFOUND is how COM marks an optional argument that was left out.
  // The method must look for it, because the argument is passed in either case.
  STDMETHODIMP Kind(VARIANT v, BSTR* kind) override {
    *kind = SysAllocString(v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND ? u"missing"
                           : v.vt == VT_BSTR                                  ? u"text"
                                                                              : u"other");
    return S_OK;
  }
  // Reads and writes through the same pointer, so the result reaches the caller just when the
  // argument was passed by reference.
  STDMETHODIMP Twice(LONG* value) override {
    *value *= 2;
    return S_OK;
  }
  STDMETHODIMP get_Visible(VARIANT_BOOL* on) override {
    *on = visible_;
    return S_OK;
  }
  STDMETHODIMP put_Visible(VARIANT_BOOL on) override {
    visible_ = on;
    return S_OK;
  }
  // Leaves a description in the thread's error object and returns whatever code it was given. The
  // dispatch object combines the two into an EXCEPINFO.
  STDMETHODIMP Fail(LONG code) override {
    ICreateErrorInfo* create = nullptr;
    CreateErrorInfo(&create);
    create->SetSource(const_cast<LPOLESTR>(u"ZRShape"));
    create->SetDescription(const_cast<LPOLESTR>(u"It failed."));
    IErrorInfo* info = nullptr;
    create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    SetErrorInfo(0, info);
    info->Release();
    create->Release();
    return HRESULT(code);
  }

  std::u16string label_ = u"box";
  VARIANT_BOOL visible_ = VARIANT_FALSE;
};

VARIANT I4(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}
// Allocates the string; passing the value to Call hands over the duty to free it.
VARIANT Str(const char16_t* s) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BSTR;
  x.bstrVal = SysAllocString(s);
  return x;
}
VARIANT R8(double d) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_R8;
  x.dblVal = d;
  return x;
}

// Holds the chain library, type information, dispatch object, each made from the one before it.
// The object under call is the member shape_, so tests can look directly at its fields after a
// call.
class TypeInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, ti::CreateTypeLib(&kLib, &lib_));
    ASSERT_EQ(S_OK, lib_->GetTypeInfoOfGuid(__uuidof(IZRShape), &info_));
    IUnknown* unk = nullptr;
    // The first argument is the outer object, null here because nothing is aggregated. The result
    // is an IUnknown, from which IDispatch is requested next.
    ASSERT_EQ(S_OK, CreateStdDispatch(nullptr, static_cast<IZRShape*>(&shape_), info_, &unk));
    ASSERT_EQ(S_OK, unk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp_)));
    // disp_ now holds its own reference, which keeps the dispatch object alive.
    unk->Release();
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when the later pointers are still null.
    if (disp_) disp_->Release();
    if (info_) info_->Release();
    if (lib_) lib_->Release();
  }

  DISPID Id(const char16_t* name) {
    // Preset to a number that no member uses, so an ID that was never written is not mistaken for
    // an answer.
    DISPID id = 12345;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    EXPECT_EQ(S_OK, disp_->GetIDsOfNames(IID_NULL, &n, 1, 0, &id)) << "name";
    return id;
  }
  // Arguments in call order; named ones at the end of args with their DISPIDs.
  HRESULT Call(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result, std::vector<DISPID> named = {},
               EXCEPINFO* excep = nullptr, UINT* argErr = nullptr) {
    // DISPPARAMS holds arguments last to first, with the named ones in front. For Grow with {1.5,
    // 4} and named {1}, rgvarg becomes {4, 1.5} and the ID list {1}: the 4 goes to "times" and 1.5
    // is taken by position.
    std::vector<VARIANT> rev(args.rbegin(), args.rend());
    std::vector<DISPID> namedRev(named.rbegin(), named.rend());
    DISPPARAMS dp = {rev.data(), namedRev.data(), UINT(rev.size()), UINT(named.size())};
    // Whatever the result held is overwritten without being freed, so a caller that reuses it must
    // clear a string first.
    if (result) VariantInit(result);
    HRESULT hr = disp_->Invoke(id, IID_NULL, 0, flags, &dp, result, excep, argErr);
    // The arguments in rev are plain copies that share their strings with args, so one of the two
    // sets is cleared and not the other. By-reference values are left alone, since VariantClear
    // does not free what they point to.
    for (VARIANT& v : args) VariantClear(&v);
    return hr;
  }

  Shape shape_;
  ITypeLib* lib_ = nullptr;
  ITypeInfo* info_ = nullptr;
  IDispatch* disp_ = nullptr;
};

TEST_F(TypeInfoTest, NamesResolveWithoutRegardToCase) {
  EXPECT_EQ(1, Id(u"area"));
  EXPECT_EQ(2, Id(u"LABEL"));
  // The first name is the member and the rest are its parameters, whose IDs are their positions:
  // "by" is 0 and "times" is 1, in whatever order they are asked for.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Grow"), const_cast<LPOLESTR>(u"TIMES"), const_cast<LPOLESTR>(u"by")};
  DISPID ids[3];
  EXPECT_EQ(S_OK, disp_->GetIDsOfNames(IID_NULL, names, 3, 0, ids));
  EXPECT_EQ(3, ids[0]);
  EXPECT_EQ(1, ids[1]);
  EXPECT_EQ(0, ids[2]);
  LPOLESTR bad = const_cast<LPOLESTR>(u"Nothing");
  DISPID id = 0;
  EXPECT_EQ(DISP_E_UNKNOWNNAME, disp_->GetIDsOfNames(IID_NULL, &bad, 1, 0, &id));
  // The failed lookup still writes the ID, replacing the 0 set above.
  EXPECT_EQ(DISPID_UNKNOWN, id);
}

TEST_F(TypeInfoTest, ArgumentsAreCoercedToParameterTypes) {
  // Both parameters are LONG, so every value is converted before the multiplication: 2.25 becomes
  // 2, and 2 * 4 = 8; "-3" and 5.0 give -15.
  struct Case {
    const char* label;
    VARIANT a, b;
    LONG want;
  } cases[] = {
      {"longs", I4(6), I4(7), 42},
      {"text", Str(u"6"), Str(u"7"), 42},
      {"double", R8(2.25), I4(4), 8},
      {"mixed", Str(u"-3"), R8(5.0), -15},
  };
  for (Case& c : cases) {
    VARIANT r;
    // Call frees the strings it is given, and c.a and c.b still point to them afterwards, so a
    // case can be used once only.
    EXPECT_EQ(S_OK, Call(1, DISPATCH_METHOD, {c.a, c.b}, &r)) << c.label;
    EXPECT_EQ(VT_I4, r.vt) << c.label;
    EXPECT_EQ(c.want, r.lVal) << c.label;
  }
}

TEST_F(TypeInfoTest, ByReferenceArgumentsArePassedThrough) {
  LONG v = 21;
  VARIANT ref;
  VariantInit(&ref);
  // VT_BYREF means the variant carries the address of v rather than a value, so the doubling lands
  // in v itself: 21 becomes 42.
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = &v;
  EXPECT_EQ(S_OK, Call(5, DISPATCH_METHOD, {ref}, nullptr));
  EXPECT_EQ(42, v);
  // A plain value where a reference is wanted works on a copy.
  EXPECT_EQ(S_OK, Call(5, DISPATCH_METHOD, {I4(3)}, nullptr));
}

TEST_F(TypeInfoTest, DefaultsOptionalAndNamedArguments) {
  VARIANT r;
  // "times" is omitted and takes its default of 2: 1.5 * 2 = 3.0.
  ASSERT_EQ(S_OK, Call(3, DISPATCH_METHOD, {R8(1.5)}, &r));
  EXPECT_EQ(VT_R8, r.vt);
  EXPECT_DOUBLE_EQ(3.0, r.dblVal);
  // times named (DISPID 1), by positional.
  ASSERT_EQ(S_OK, Call(3, DISPATCH_METHOD, {R8(1.5), I4(4)}, &r, {1}));
  EXPECT_DOUBLE_EQ(6.0, r.dblVal);
  // Both named, in either order.
  ASSERT_EQ(S_OK, Call(3, DISPATCH_METHOD, {I4(3), R8(2.0)}, &r, {1, 0}));
  // The IDs {1, 0} pair 3 with "times" and 2.0 with "by", giving 6.0; read by position it would be
  // 3 for "by" and a count of 2, which gives the same product.
  EXPECT_DOUBLE_EQ(6.0, r.dblVal);
  ASSERT_EQ(S_OK, Call(4, DISPATCH_METHOD, {}, &r));
  EXPECT_EQ(std::u16string(u"missing"), r.bstrVal);
  // Freed here because the next Call reinitialises r without clearing it.
  VariantClear(&r);
  ASSERT_EQ(S_OK, Call(4, DISPATCH_METHOD, {Str(u"x")}, &r));
  EXPECT_EQ(std::u16string(u"text"), r.bstrVal);
  VariantClear(&r);
}

TEST_F(TypeInfoTest, PropertiesGetAndPut) {
  VARIANT r;
  // Clients that cannot tell a property read from a method call without arguments pass both flags,
  // and the getter must answer to that.
  ASSERT_EQ(S_OK, Call(2, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &r));
  EXPECT_EQ(std::u16string(u"box"), r.bstrVal);
  VariantClear(&r);
  // The new value of a property travels as an argument named DISPID_PROPERTYPUT. The number 17 is
  // turned into text because the setter takes a BSTR.
  ASSERT_EQ(S_OK, Call(2, DISPATCH_PROPERTYPUT, {I4(17)}, nullptr, {DISPID_PROPERTYPUT}));
  EXPECT_EQ(u"17", shape_.label_);
  ASSERT_EQ(S_OK, Call(6, DISPATCH_PROPERTYPUT, {I4(1)}, nullptr, {DISPID_PROPERTYPUT}));
  // VARIANT_TRUE is -1, so the 1 that was passed has been converted to a proper boolean and not
  // just copied.
  EXPECT_EQ(VARIANT_TRUE, shape_.visible_);
  ASSERT_EQ(S_OK, Call(6, DISPATCH_PROPERTYGET, {}, &r));
  EXPECT_EQ(VT_BOOL, r.vt);
  EXPECT_EQ(VARIANT_TRUE, r.boolVal);
}

TEST_F(TypeInfoTest, ErrorsOfTheCall) {
  VARIANT r;
  UINT argErr = 99;
  struct Case {
    const char* label;
    DISPID id;
    WORD flags;
    std::vector<VARIANT> args;
    std::vector<DISPID> named;
    HRESULT want;
  } cases[] = {
      {"unknown member", 99, DISPATCH_METHOD, {}, {}, DISP_E_MEMBERNOTFOUND},
      {"method as put", 1, DISPATCH_PROPERTYPUT, {I4(1)}, {DISPID_PROPERTYPUT}, DISP_E_MEMBERNOTFOUND},
      {"missing argument", 1, DISPATCH_METHOD, {I4(1)}, {}, DISP_E_PARAMNOTOPTIONAL},
      {"too many", 1, DISPATCH_METHOD, {I4(1), I4(2), I4(3)}, {}, DISP_E_BADPARAMCOUNT},
      {"put without its name", 2, DISPATCH_PROPERTYPUT, {I4(1)}, {}, DISP_E_PARAMNOTOPTIONAL},
      {"unknown named", 3, DISPATCH_METHOD, {R8(1), I4(1)}, {7}, DISP_E_PARAMNOTFOUND},
  };
  // The cases hold numbers only, so clearing the copies inside Call leaves nothing shared behind.
  for (Case& c : cases) EXPECT_EQ(c.want, Call(c.id, c.flags, c.args, &r, c.named)) << c.label;
  EXPECT_EQ(DISP_E_TYPEMISMATCH, Call(1, DISPATCH_METHOD, {I4(1), Str(u"abc")}, &r, {}, nullptr, &argErr));
  EXPECT_EQ(0u, argErr);  // rgvarg index: the last argument comes first
  // 1e12 is a number but too large for a LONG, hence overflow and not a type mismatch. It is the
  // first of two arguments, so its index in the reversed array is 1.
  EXPECT_EQ(DISP_E_OVERFLOW, Call(1, DISPATCH_METHOD, {R8(1e12), I4(1)}, &r, {}, nullptr, &argErr));
  EXPECT_EQ(1u, argErr);

  EXCEPINFO ex{};
  // The member's failure is reported as DISP_E_EXCEPTION, with its own code moved to scode and the
  // texts taken from the error object that Fail set.
  EXPECT_EQ(DISP_E_EXCEPTION, Call(7, DISPATCH_METHOD, {I4(int(E_ACCESSDENIED))}, &r, {}, &ex));
  EXPECT_EQ(E_ACCESSDENIED, ex.scode);
  EXPECT_EQ(std::u16string(u"ZRShape"), ex.bstrSource);
  EXPECT_EQ(std::u16string(u"It failed."), ex.bstrDescription);
  SysFreeString(ex.bstrSource);
  SysFreeString(ex.bstrDescription);
  // Fail sets no help file; SysFreeString accepts a null string.
  SysFreeString(ex.bstrHelpFile);
  // Without an EXCEPINFO the member's own code comes back.
  EXPECT_EQ(E_ACCESSDENIED, Call(7, DISPATCH_METHOD, {I4(int(E_ACCESSDENIED))}, &r));
}

TEST_F(TypeInfoTest, TypeAndMemberDescriptions) {
  EXPECT_EQ(4u, lib_->GetTypeInfoCount());
  TYPEATTR* a = nullptr;
  ASSERT_EQ(S_OK, info_->GetTypeAttr(&a));
  EXPECT_EQ(TKIND_DISPATCH, a->typekind);
  EXPECT_TRUE(a->wTypeFlags & TYPEFLAG_FDUAL);
  // Seven DISPIDs, but Label and Visible each count twice, once for get and once for put.
  EXPECT_EQ(9, a->cFuncs);
  // The type takes its major version from the library.
  EXPECT_EQ(2, a->wMajorVerNum);
  info_->ReleaseTypeAttr(a);

  FUNCDESC* f = nullptr;
  // The argument is an index. For Grow, index and DISPID both happen to be 3.
  ASSERT_EQ(S_OK, info_->GetFuncDesc(3, &f));  // Grow
  EXPECT_EQ(3, f->memid);
  // The double* at the end of the C++ method is not counted as a parameter; it appears as the
  // return type, VT_R8, checked next.
  EXPECT_EQ(2, f->cParams);
  EXPECT_EQ(VT_R8, f->elemdescFunc.tdesc.vt);
  EXPECT_TRUE(f->lprgelemdescParam[1].paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT);
  EXPECT_EQ(2, f->lprgelemdescParam[1].paramdesc.pparamdescex->varDefaultValue.lVal);
  info_->ReleaseFuncDesc(f);
  ASSERT_EQ(S_OK, info_->GetFuncDesc(5, &f));  // Twice
  // "value" is an in-out pointer and not a result, so it stays a parameter, described as a pointer
  // to VT_I4.
  EXPECT_EQ(VT_PTR, f->lprgelemdescParam[0].tdesc.vt);
  EXPECT_EQ(VT_I4, f->lprgelemdescParam[0].tdesc.lptdesc->vt);
  info_->ReleaseFuncDesc(f);

  BSTR names[4] = {};
  UINT n = 0;
  // GetNames takes the DISPID, unlike GetFuncDesc. It returns the member's name followed by its
  // parameters: Grow, by, times.
  ASSERT_EQ(S_OK, info_->GetNames(3, names, 4, &n));
  ASSERT_EQ(3u, n);
  EXPECT_EQ(std::u16string(u"Grow"), names[0]);
  EXPECT_EQ(std::u16string(u"times"), names[2]);
  for (UINT i = 0; i < n; ++i) SysFreeString(names[i]);

  // Enumeration constants and string constants, as a client reads them.
  ITypeInfo* e = nullptr;
  ASSERT_EQ(S_OK, lib_->GetTypeInfo(1, &e));
  VARDESC* v = nullptr;
  ASSERT_EQ(S_OK, e->GetVarDesc(2, &v));
  EXPECT_EQ(VAR_CONST, v->varkind);
  EXPECT_EQ(4, v->lpvarValue->lVal);
  BSTR name = nullptr;
  ASSERT_EQ(S_OK, e->GetDocumentation(v->memid, &name, nullptr, nullptr, nullptr));
  EXPECT_EQ(std::u16string(u"zrBlue"), name);
  SysFreeString(name);
  e->ReleaseVarDesc(v);
  e->Release();
  ASSERT_EQ(S_OK, lib_->GetTypeInfo(2, &e));
  ASSERT_EQ(S_OK, e->GetVarDesc(0, &v));
  // The constant is described as VT_LPSTR, yet its value is carried in a BSTR.
  EXPECT_EQ(VT_LPSTR, v->elemdescVar.tdesc.vt);
  EXPECT_EQ(std::u16string(u"{SQUARE}"), v->lpvarValue->bstrVal);
  e->ReleaseVarDesc(v);
  e->Release();
  ASSERT_EQ(S_OK, lib_->GetTypeInfo(3, &e));
  BSTR dll = nullptr;
  WORD ordinal = 0;
  ASSERT_EQ(S_OK, e->GetFuncDesc(0, &f));
  // The name output is null because this function is identified by its ordinal.
  ASSERT_EQ(S_OK, e->GetDllEntry(f->memid, INVOKE_FUNC, &dll, nullptr, &ordinal));
  EXPECT_EQ(std::u16string(u"SHAPE.DLL"), dll);
  EXPECT_EQ(10, ordinal);
  SysFreeString(dll);
  e->ReleaseFuncDesc(f);
  e->Release();

  BOOL found = FALSE;
  // The lookup covers names inside the types, here an enumeration constant, and ignores case.
  EXPECT_EQ(S_OK, lib_->IsName(const_cast<LPOLESTR>(u"ZRGREEN"), 0, &found));
  EXPECT_TRUE(found);
}

// Returns "<missing>" when the key or its default value is absent, and also when the value does
// not fit into 512 characters.
std::u16string ReadDefault(const std::u16string& key) {
  HKEY hk = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS) return u"<missing>";
  WCHAR buf[512] = {};
  DWORD size = sizeof buf;
  LONG r = RegQueryValueExW(hk, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(hk);
  return r == ERROR_SUCCESS ? std::u16string(buf) : u"<missing>";
}

TEST_F(TypeInfoTest, RegistrationWritesAndRemovesTheKeys) {
  zrtest::RegistryScope registry;
  const std::u16string lib = u"TypeLib\\{9B0C3A20-77E4-4F7B-8C11-2F6A5D0E9B31}";
  const std::u16string itf = u"Interface\\{9B0C3A21-77E4-4F7B-8C11-2F6A5D0E9B31}";
  // The path is recorded as given; registering does not need the file to exist.
  ASSERT_EQ(S_OK, RegisterTypeLib(lib_, u"/opt/shape/libshape.so", nullptr));
  EXPECT_EQ(u"Shapes", ReadDefault(lib + u"\\2.1"));
  EXPECT_EQ(u"/opt/shape/libshape.so", ReadDefault(lib + u"\\2.1\\0\\win32"));
  EXPECT_EQ(u"IZRShape", ReadDefault(itf));
  EXPECT_EQ(u"{9B0C3A20-77E4-4F7B-8C11-2F6A5D0E9B31}", ReadDefault(itf + u"\\TypeLib"));
  BSTR path = nullptr;
  // Version 2.0 is asked for and 2.1 is found: a higher minor version under the same major one
  // will do.
  ASSERT_EQ(S_OK, QueryPathOfRegTypeLib(LIBID_ZRShapeLib, 2, 0, 0, &path));
  EXPECT_EQ(std::u16string(u"/opt/shape/libshape.so"), path);
  SysFreeString(path);
  // 2.2 is newer than the registered 2.1, so nothing matches.
  EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, QueryPathOfRegTypeLib(LIBID_ZRShapeLib, 2, 2, 0, &path));
  ITypeLib* loaded = nullptr;
  // The registry entry is found, but no library can be loaded from the path it names.
  EXPECT_EQ(TYPE_E_CANTLOADLIBRARY, LoadRegTypeLib(LIBID_ZRShapeLib, 2, 0, 0, &loaded));

  // The interface keys go only through the library, which does not load here: the version goes.
  ASSERT_EQ(S_OK, UnRegisterTypeLib(LIBID_ZRShapeLib, 2, 1, 0, SYS_WIN64));
  // 2.1 was the one version registered, so the library's own key goes with it.
  EXPECT_EQ(u"<missing>", ReadDefault(lib));
  // A second attempt finds nothing to remove and reports an error, unlike DllUnregisterServer in
  // the test module.
  EXPECT_EQ(TYPE_E_REGISTRYACCESS, UnRegisterTypeLib(LIBID_ZRShapeLib, 2, 1, 0, SYS_WIN64));
}

}  // namespace
