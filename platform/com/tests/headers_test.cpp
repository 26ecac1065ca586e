// Layouts, identifiers and the interface macros of the COM headers.
#include <ole2.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// The macro ties the GUID text to the type, which is what lets __uuidof(ISample) and IID_ISample
// work below.
ZR_INTERFACE(ISample, "{5A1F3C20-7E41-4C8B-9D52-0E6B7A2C4F10}") : public IUnknown {
  STDMETHOD(Twice)(LONG in, LONG * out) PURE;
};

// The same through the other macro, with the text in lower case and without braces.
DECLARE_INTERFACE_IID_(ISampleToo, IUnknown, "0f0e0d0c-0b0a-0908-0706-050403020100") {
  STDMETHOD_(ULONG, Count)(THIS) PURE;
};

// A minimal implementation meant to live on the stack: the count can be read, and reaching zero
// deletes nothing.
class Sample final : public ISample {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // Both identifiers give the same pointer, so a caller that compares IUnknown pointers sees one
    // object.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(ISample)) {
      *ppv = static_cast<ISample*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    // The output was set to null first, so a caller never keeps a stale pointer after a refusal.
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP Twice(LONG in, LONG* out) override {
    *out = 2 * in;
    return S_OK;
  }
  ULONG refs = 1;
};

}  // namespace

TEST(ComHeaders, InterfaceIdentifiersHaveTheirDocumentedValues) {
  // The expected values are spelled out as numbers, so the check does not depend on any GUID text
  // parser.
  struct Case {
    const GUID& iid;
    DWORD d1;
    WORD d2, d3;
    BYTE d4[8];
  } cases[] = {
      {IID_IUnknown, 0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
      {IID_IClassFactory, 0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
      {IID_IMalloc, 0x00000002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
      {IID_IStream, 0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
      {IID_IEnumUnknown, 0x00000100, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
      {IID_IEnumString, 0x00000101, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
      {IID_IPersist, 0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
      {IID_IPersistStream, 0x00000109, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
      {IID_ISequentialStream, 0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}},
      {IID_IPersistStreamInit, 0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}},
      {IID_IPropertyBag, 0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}},
      {IID_IErrorLog, 0x3127CA40, 0x446E, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}},
      {IID_IErrorInfo, 0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}},
      {IID_ICreateErrorInfo, 0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}},
      {IID_ISupportErrorInfo, 0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}},
      {IID_IDispatch, 0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
      {IID_ITypeInfo, 0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
      {IID_ITypeLib, 0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
      {IID_ITypeComp, 0x00020403, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
      {IID_IEnumVARIANT, 0x00020404, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
      {IID_IRecordInfo, 0x0000002F, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
      {IID_IConnectionPointContainer, 0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}},
      {IID_IEnumConnectionPoints, 0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}},
      {IID_IConnectionPoint, 0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}},
      {IID_IEnumConnections, 0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}},
      {IID_IPersistPropertyBag, 0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}},
  };
  for (const Case& c : cases) {
    // Rebuilds the GUID from the row; the array has to be expanded element by element to
    // initialise Data4.
    GUID want = {c.d1, c.d2, c.d3, {c.d4[0], c.d4[1], c.d4[2], c.d4[3], c.d4[4], c.d4[5], c.d4[6], c.d4[7]}};
    // On failure the first field is printed in hexadecimal, which identifies the row.
    EXPECT_TRUE(IsEqualGUID(c.iid, want)) << std::hex << c.d1;
  }
}

TEST(ComHeaders, UuidofFollowsTheDeclaredInterface) {
  constexpr GUID expected = {0x5A1F3C20, 0x7E41, 0x4C8B, {0x9D, 0x52, 0x0E, 0x6B, 0x7A, 0x2C, 0x4F, 0x10}};
  // The identifier must be usable in constant expressions, so this check happens while compiling.
  static_assert(zr_uuidof<ISample>::value.Data1 == 0x5A1F3C20);
  EXPECT_EQ(__uuidof(ISample), expected);
  EXPECT_EQ(IID_ISample, expected);
  // A const-qualified type has the same identifier as the plain one.
  EXPECT_EQ(__uuidof(const ISample), expected);
  // The last two groups of the text, 0706 and 050403020100, become the eight bytes 7 down to 0 in
  // reading order.
  constexpr GUID lower = {0x0f0e0d0c, 0x0b0a, 0x0908, {7, 6, 5, 4, 3, 2, 1, 0}};
  EXPECT_EQ(__uuidof(ISampleToo), lower);
  EXPECT_EQ(__uuidof(IDispatch), IID_IDispatch);
}

TEST(ComHeaders, IidPpvArgsAndTemplateQueryInterface) {
  // The count starts at 1 for the object itself. Each successful query raises it to 2 and the
  // matching Release brings it back, while the refused query adds nothing, so the test ends at 1.
  Sample s;
  IUnknown* unk = &s;
  ISample* p = nullptr;
  // The macro derives the identifier from the type of p, so the identifier and the pointer type
  // cannot disagree.
  ASSERT_EQ(unk->QueryInterface(IID_PPV_ARGS(&p)), S_OK);
  ASSERT_EQ(p, static_cast<ISample*>(&s));
  LONG out = 0;
  EXPECT_EQ(p->Twice(21, &out), S_OK);
  EXPECT_EQ(out, 42);
  p->Release();
  ISample* q = nullptr;
  // The template overload takes the identifier from the pointer type as well, without the macro.
  EXPECT_EQ(unk->QueryInterface(&q), S_OK);
  q->Release();
  IDispatch* d = nullptr;
  EXPECT_EQ(unk->QueryInterface(IID_PPV_ARGS(&d)), E_NOINTERFACE);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(s.refs, 1u);
}

TEST(ComHeaders, AutomationLayoutsMatchWindows) {
  // VARIANT: the type, three reserved words, then the value; DECIMAL overlays the whole.
  EXPECT_EQ(offsetof(VARIANT, vt), 0u);
  EXPECT_EQ(offsetof(VARIANT, lVal), 8u);
  // The record info pointer follows another pointer that starts at offset 8. With 8-byte pointers
  // it is at 16, which gives the total of 24.
  EXPECT_EQ(offsetof(VARIANT, pRecInfo), 8u + sizeof(void*));
  EXPECT_EQ(sizeof(VARIANT), 24u);
  EXPECT_EQ(sizeof(DECIMAL), 16u);
  EXPECT_EQ(offsetof(DECIMAL, scale), 2u);
  EXPECT_EQ(offsetof(DECIMAL, sign), 3u);
  EXPECT_EQ(offsetof(DECIMAL, Hi32), 4u);
  EXPECT_EQ(offsetof(DECIMAL, Lo32), 8u);
  EXPECT_EQ(offsetof(DECIMAL, Mid32), 12u);
  VARIANT v;
  // The scale is at offset 2, beyond the two bytes of vt, so storing the type afterwards leaves it
  // intact.
  v.decVal.scale = 2;
  v.vt = VT_DECIMAL;
  // vt and wReserved are the same two bytes, which is how a DECIMAL can fill the variant and still
  // carry its type.
  EXPECT_EQ(v.decVal.wReserved, VT_DECIMAL);
  EXPECT_EQ(sizeof(CY), 8u);
  CY cy;
  cy.int64 = 0x0000000100000002LL;
  // On a little-endian machine Lo is the lower half of the 64-bit value, here 2, and Hi is the
  // upper half, here 1.
  EXPECT_EQ(cy.Lo, 2u);
  EXPECT_EQ(cy.Hi, 1);
  EXPECT_EQ(offsetof(SAFEARRAY, cDims), 0u);
  EXPECT_EQ(offsetof(SAFEARRAY, fFeatures), 2u);
  EXPECT_EQ(offsetof(SAFEARRAY, cbElements), 4u);
  EXPECT_EQ(offsetof(SAFEARRAY, cLocks), 8u);
  // cLocks ends at offset 12, and four bytes of padding align the pointer to 16.
  EXPECT_EQ(offsetof(SAFEARRAY, pvData), 16u);
  // The bounds follow directly after the 8-byte data pointer.
  EXPECT_EQ(offsetof(SAFEARRAY, rgsabound), 24u);
  EXPECT_EQ(sizeof(SAFEARRAYBOUND), 8u);
  // True has all 16 bits set, so code that compares with 1 would miss it.
  EXPECT_EQ(VARIANT_TRUE, -1);
  EXPECT_EQ(sizeof(VARIANT_BOOL), 2u);
  // The flag and the element type occupy separate bits: 0x2000 for the array and 0x11 for the byte
  // type.
  EXPECT_EQ(int(VT_ARRAY | VT_UI1), 0x2011);
  EXPECT_EQ(int(VT_BYREF | VT_VARIANT), 0x400C);
  EXPECT_EQ(FADF_EMBEDDED | FADF_FIXEDSIZE, 0x0014);
  // Four neighbouring bits, 0x0100 to 0x0800, one for each kind of element that needs its own
  // clean-up.
  EXPECT_EQ(FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT, 0x0F00);
}

TEST(ComHeaders, ErrorCodesHaveTheirDocumentedValues) {
  // HRESULT is signed and failures have the top bit set, so the cast allows a comparison with the
  // usual unsigned notation.
  EXPECT_EQ(uint32_t(CO_E_NOTINITIALIZED), 0x800401F0u);
  EXPECT_EQ(uint32_t(RPC_E_CHANGED_MODE), 0x80010106u);
  EXPECT_EQ(uint32_t(REGDB_E_CLASSNOTREG), 0x80040154u);
  EXPECT_EQ(uint32_t(CLASS_E_NOAGGREGATION), 0x80040110u);
  EXPECT_EQ(uint32_t(CLASS_E_CLASSNOTAVAILABLE), 0x80040111u);
  EXPECT_EQ(uint32_t(CO_E_DLLNOTFOUND), 0x800401F8u);
  EXPECT_EQ(uint32_t(CO_E_ERRORINDLL), 0x800401F9u);
  EXPECT_EQ(uint32_t(CO_E_CLASSSTRING), 0x800401F3u);
  // The upper half 0x8002 marks a failure of the dispatch facility; the storage codes further down
  // use 0x8003.
  EXPECT_EQ(uint32_t(DISP_E_TYPEMISMATCH), 0x80020005u);
  EXPECT_EQ(uint32_t(DISP_E_OVERFLOW), 0x8002000Au);
  EXPECT_EQ(uint32_t(DISP_E_ARRAYISLOCKED), 0x8002000Du);
  EXPECT_EQ(uint32_t(DISP_E_BADINDEX), 0x8002000Bu);
  EXPECT_EQ(uint32_t(STG_E_INVALIDFUNCTION), 0x80030001u);
  // The low half 0x70 is 112, the Win32 code for a full disk.
  EXPECT_EQ(uint32_t(STG_E_MEDIUMFULL), 0x80030070u);
}
