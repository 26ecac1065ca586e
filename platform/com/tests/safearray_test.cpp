// SAFEARRAY: bounds, index order, locks, element copying, embedded descriptors.
#include <ole2.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Exercises the SAFEARRAY functions on arrays they allocate themselves and on descriptors filled
// in by hand. Values go in through the element calls or straight into the data, and are read back
// by index or by position to pin down the layout and who owns what. This class only counts
// references and never deletes itself, so a test can keep it on the stack and read how many
// references an array took. Such an array must be destroyed before the object goes out of scope.
class Counted final : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
};

TEST(SafeArray, BoundsAreReportedPerDimensionAndStoredReversed) {
  // Each entry is the element count followed by the lower bound, so {4, -2} ends at -2 + 4 - 1 =
  // 1.
  SAFEARRAYBOUND b[2] = {{3, 1}, {4, -2}};  // dimension 1: 1..3, dimension 2: -2..1
  SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, b);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(SafeArrayGetDim(psa), 2u);
  EXPECT_EQ(SafeArrayGetElemsize(psa), 4u);
  LONG lo = 0, hi = 0;
  EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 3);
  EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 2, &hi), S_OK);
  EXPECT_EQ(lo, -2);
  EXPECT_EQ(hi, 1);
  // Dimensions are numbered from 1, so 0 and 3 lie just outside an array of two.
  EXPECT_EQ(SafeArrayGetUBound(psa, 0, &hi), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(psa, 3, &hi), DISP_E_BADINDEX);
  // The descriptor keeps the last dimension first.
  EXPECT_EQ(psa->rgsabound[0].cElements, 4u);
  // An entry of rgsabound for dimension d of n is at n - d: dimension 2 of 2 is at 0 and dimension
  // 1 is at 1.
  EXPECT_EQ(psa->rgsabound[0].lLbound, -2);
  EXPECT_EQ(psa->rgsabound[1].cElements, 3u);
  EXPECT_EQ(psa->fFeatures & FADF_HAVEVARTYPE, FADF_HAVEVARTYPE);
  VARTYPE vt = 0;
  EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
  EXPECT_EQ(vt, VT_I4);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, FirstDimensionVariesFastest) {
  SAFEARRAYBOUND b[2] = {{3, 1}, {4, -2}};
  SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, b);
  for (LONG j = -2; j <= 1; ++j)
    for (LONG i = 1; i <= 3; ++i) {
      // Indices are passed with the first dimension first, the opposite of the order in rgsabound.
      LONG idx[2] = {i, j};
      // The value shows both indices: (2, -1) gives 199.
      LONG value = i * 100 + j;
      ASSERT_EQ(SafeArrayPutElement(psa, idx, &value), S_OK);
    }
  LONG* data = nullptr;
  // The element (i, j) lies at (i - 1) + 3 * (j + 2). So (1, -1) is at 0 + 3 = 3 and (3, 1) is at
  // 2 + 9 = 11.
  ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_EQ(data[0], 100 - 2);      // (1, -2)
  EXPECT_EQ(data[1], 200 - 2);      // (2, -2)
  EXPECT_EQ(data[3], 100 - 1);      // (1, -1)
  EXPECT_EQ(data[11], 300 + 1);     // (3, 1)
  ASSERT_EQ(SafeArrayUnaccessData(psa), S_OK);
  LONG idx[2] = {2, 0};
  void* p = nullptr;
  ASSERT_EQ(SafeArrayPtrOfIndex(psa, idx, &p), S_OK);
  EXPECT_EQ(*static_cast<LONG*>(p), 200);
  LONG got = 0;
  ASSERT_EQ(SafeArrayGetElement(psa, idx, &got), S_OK);
  EXPECT_EQ(got, 200);
  // Each pair is one step outside a single bound: below and above dimension 1, then below and
  // above dimension 2.
  LONG outside[][2] = {{0, 0}, {4, 0}, {1, -3}, {1, 2}};
  for (auto& o : outside) {
    EXPECT_EQ(SafeArrayGetElement(psa, o, &got), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPutElement(psa, o, &got), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPtrOfIndex(psa, o, &p), DISP_E_BADINDEX);
  }
  SafeArrayDestroy(psa);
}

TEST(SafeArray, LocksCountAndBlockDestruction) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, 8);
  ASSERT_NE(psa, nullptr);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  EXPECT_EQ(data, psa->pvData);
  ASSERT_EQ(SafeArrayLock(psa), S_OK);
  // SafeArrayAccessData takes a lock as well, so together with SafeArrayLock there are two.
  EXPECT_EQ(psa->cLocks, 2u);
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayDestroyData(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayDestroyDescriptor(psa), DISP_E_ARRAYISLOCKED);
  SAFEARRAYBOUND nb = {16, 0};
  EXPECT_EQ(SafeArrayRedim(psa, &nb), DISP_E_ARRAYISLOCKED);
  // Elements may still be written while locked.
  LONG i = 3;
  BYTE v = 9;
  EXPECT_EQ(SafeArrayPutElement(psa, &i, &v), S_OK);
  EXPECT_EQ(SafeArrayUnlock(psa), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  // The two calls above brought the count to zero; one more is refused and does not wrap the count
  // round, so the destruction below succeeds.
  EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, StringElementsAreCopiedInAndOut) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 2);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(psa->fFeatures & FADF_BSTR, FADF_BSTR);
  BSTR mine = SysAllocString(u"first");
  LONG i = 0;
  // For strings the BSTR itself is passed, not its address; SafeArrayGetElement does take the
  // address of a BSTR.
  ASSERT_EQ(SafeArrayPutElement(psa, &i, mine), S_OK);
  // Looks into the data directly, because SafeArrayGetElement would return a copy with another
  // address.
  BSTR stored = static_cast<BSTR*>(psa->pvData)[0];
  EXPECT_NE(stored, mine);
  // Freed before the element is read, so the text checked below can only come from the array's own
  // copy.
  SysFreeString(mine);
  BSTR out = nullptr;
  ASSERT_EQ(SafeArrayGetElement(psa, &i, &out), S_OK);
  EXPECT_NE(out, stored);
  EXPECT_EQ(std::u16string(out), u"first");
  SysFreeString(out);
  // Replacing frees the old string; destroying frees the rest (the leak checker watches).
  BSTR second = SysAllocString(u"second");
  ASSERT_EQ(SafeArrayPutElement(psa, &i, second), S_OK);
  SysFreeString(second);
  i = 1;
  // An element that was never set is a null BSTR, and reading it is a success.
  EXPECT_EQ(SafeArrayGetElement(psa, &i, &out), S_OK);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, InterfaceAndVariantElements) {
  Counted obj;
  SAFEARRAY* units = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
  LONG i = 0;
  // Like a string, an interface pointer is passed as itself. The array adds its own reference, so
  // the caller keeps the one it had.
  ASSERT_EQ(SafeArrayPutElement(units, &i, static_cast<IUnknown*>(&obj)), S_OK);
  EXPECT_EQ(obj.refs, 2u);
  IUnknown* got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(units, &i, &got), S_OK);
  EXPECT_EQ(got, &obj);
  EXPECT_EQ(obj.refs, 3u);
  got->Release();
  GUID iid;
  EXPECT_EQ(SafeArrayGetIID(units, &iid), S_OK);
  EXPECT_EQ(iid, IID_IUnknown);
  VARTYPE vt;
  EXPECT_EQ(SafeArrayGetVartype(units, &vt), S_OK);
  EXPECT_EQ(vt, VT_UNKNOWN);
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(units, &copy), S_OK);
  // The count was back to 2 after got->Release, and the copied array holds a further reference.
  // Destroying both arrays leaves the 1 it started with.
  EXPECT_EQ(obj.refs, 3u);
  SafeArrayDestroy(copy);
  SafeArrayDestroy(units);
  EXPECT_EQ(obj.refs, 1u);

  SAFEARRAY* vars = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"inside");
  ASSERT_EQ(SafeArrayPutElement(vars, &i, &v), S_OK);
  // The array has its own copy of the string, so the caller still has to clear its variant.
  VariantClear(&v);
  VARIANT out;  // uninitialised on purpose: the element is copied into it
  // With this fill, a call that cleared the old contents of out first would act on a meaningless
  // type and pointer.
  std::memset(static_cast<void*>(&out), 0xCD, sizeof out);
  ASSERT_EQ(SafeArrayGetElement(vars, &i, &out), S_OK);
  EXPECT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(out.bstrVal), u"inside");
  VariantClear(&out);
  EXPECT_EQ(SafeArrayGetVartype(vars, &vt), S_OK);
  EXPECT_EQ(vt, VT_VARIANT);
  SafeArrayDestroy(vars);
}

TEST(SafeArray, RedimChangesTheLastDimension) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 3);
  for (LONG i = 0; i < 3; ++i) {
    BSTR s = SysAllocString(i == 0 ? u"a" : i == 1 ? u"b" : u"c");
    SafeArrayPutElement(psa, &i, s);
    SysFreeString(s);
  }
  // Two elements from index 5, so the bounds become 5 to 6. Elements keep their position, not
  // their index: "a" moves from index 0 to index 5.
  SAFEARRAYBOUND smaller = {2, 5};
  ASSERT_EQ(SafeArrayRedim(psa, &smaller), S_OK);  // "c" is freed
  LONG lo, hi;
  SafeArrayGetLBound(psa, 1, &lo);
  SafeArrayGetUBound(psa, 1, &hi);
  EXPECT_EQ(lo, 5);
  EXPECT_EQ(hi, 6);
  // "b" is still in position 1, and the two added positions start out as null strings.
  SAFEARRAYBOUND larger = {4, 0};
  ASSERT_EQ(SafeArrayRedim(psa, &larger), S_OK);
  BSTR* data = static_cast<BSTR*>(psa->pvData);
  EXPECT_EQ(std::u16string(data[1]), u"b");
  EXPECT_EQ(data[2], nullptr);
  EXPECT_EQ(data[3], nullptr);
  SafeArrayDestroy(psa);

  SAFEARRAYBOUND b2[2] = {{2, 0}, {2, 0}};
  SAFEARRAY* grid = SafeArrayCreate(VT_I2, 2, b2);
  // Fills by position, so (1, 1) at 1 + 2 * 1 = 3 holds 4.
  for (SHORT k = 0; k < 4; ++k) static_cast<SHORT*>(grid->pvData)[k] = SHORT(k + 1);
  // A single bound is enough, since just the last dimension can change. That dimension varies
  // slowest, so growing it adds elements at the end and moves none.
  SAFEARRAYBOUND three = {3, 0};
  ASSERT_EQ(SafeArrayRedim(grid, &three), S_OK);
  LONG idx[2] = {1, 1};
  SHORT v = 0;
  SafeArrayGetElement(grid, idx, &v);
  EXPECT_EQ(v, 4);
  // (1, 2) lies at 1 + 2 * 2 = 5, in the added part, which is zero.
  idx[1] = 2;
  SafeArrayGetElement(grid, idx, &v);
  EXPECT_EQ(v, 0);
  SafeArrayDestroy(grid);
}

TEST(SafeArray, CopyAndCopyData) {
  SAFEARRAYBOUND b[2] = {{2, 1}, {3, 0}};
  SAFEARRAY* src = SafeArrayCreate(VT_BSTR, 2, b);
  // The last of the six elements, at (2 - 1) + 2 * 2 = 5, so a copy that stopped short would miss
  // it.
  LONG idx[2] = {2, 2};
  BSTR s = SysAllocString(u"corner");
  SafeArrayPutElement(src, idx, s);
  SysFreeString(s);
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(src, &copy), S_OK);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->cDims, 2);
  EXPECT_EQ(copy->rgsabound[0].cElements, 3u);
  EXPECT_EQ(copy->rgsabound[1].lLbound, 1);
  BSTR out = nullptr;
  ASSERT_EQ(SafeArrayGetElement(copy, idx, &out), S_OK);
  EXPECT_EQ(std::u16string(out), u"corner");
  SysFreeString(out);

  SAFEARRAY* target = SafeArrayCreate(VT_BSTR, 2, b);
  // Gives the target a string of its own, which the copied data has to replace.
  s = SysAllocString(u"overwritten");
  SafeArrayPutElement(target, idx, s);
  SysFreeString(s);
  ASSERT_EQ(SafeArrayCopyData(src, target), S_OK);
  ASSERT_EQ(SafeArrayGetElement(target, idx, &out), S_OK);
  EXPECT_EQ(std::u16string(out), u"corner");
  SysFreeString(out);
  // Six elements as in the source, but in one dimension: the shape has to match, not just the
  // total.
  SAFEARRAY* other = SafeArrayCreateVector(VT_BSTR, 0, 6);
  EXPECT_EQ(SafeArrayCopyData(src, other), E_INVALIDARG);

  // The marker shows that copying a null array writes null and does not leave the output alone.
  SAFEARRAY* none = reinterpret_cast<SAFEARRAY*>(1);
  EXPECT_EQ(SafeArrayCopy(nullptr, &none), S_OK);
  EXPECT_EQ(none, nullptr);
  for (SAFEARRAY* a : {src, copy, target, other}) EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(SafeArray, DescriptorsAndDataAllocatedSeparately) {
  SAFEARRAY* psa = nullptr;
  ASSERT_EQ(SafeArrayAllocDescriptor(1, &psa), S_OK);
  // The element size and the bounds must be filled in before the data is allocated, as they
  // determine its size: here 2 * 5 = 10 bytes.
  psa->cbElements = 2;
  psa->rgsabound[0].cElements = 5;
  psa->rgsabound[0].lLbound = 0;
  ASSERT_EQ(SafeArrayAllocData(psa), S_OK);
  ASSERT_NE(psa->pvData, nullptr);
  VARTYPE vt;
  EXPECT_EQ(SafeArrayGetVartype(psa, &vt), E_INVALIDARG);  // nothing says what it holds
  EXPECT_EQ(SafeArrayDestroyData(psa), S_OK);
  EXPECT_EQ(psa->pvData, nullptr);
  // SafeArrayDestroyData leaves the descriptor in place, so it has to be freed on its own.
  EXPECT_EQ(SafeArrayDestroyDescriptor(psa), S_OK);

  ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_R8, 1, &psa), S_OK);
  EXPECT_EQ(psa->cbElements, 8u);
  EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
  EXPECT_EQ(vt, VT_R8);
  // No data was ever allocated for this descriptor, and destroying it still succeeds.
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);

  EXPECT_EQ(SafeArrayAllocDescriptor(0, &psa), E_INVALIDARG);
  EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, nullptr), nullptr);
  SAFEARRAYBOUND b = {1, 0};
  EXPECT_EQ(SafeArrayCreate(VT_NULL, 1, &b), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &b), nullptr);
}

// An object that lends its own memory through an embedded descriptor.
struct Lender {
  BYTE buffer[6] = {1, 2, 3, 4, 5, 6};
  SAFEARRAY descriptor{};
  Lender() {
    descriptor.cDims = 1;
    descriptor.fFeatures = FADF_EMBEDDED | FADF_FIXEDSIZE;
    descriptor.cbElements = 1;
    // Points into this very object, so a copied Lender would still refer to the buffer of the
    // first one.
    descriptor.pvData = buffer;
    descriptor.rgsabound[0].cElements = sizeof buffer;
    descriptor.rgsabound[0].lLbound = 0;
  }
};

TEST(SafeArray, EmbeddedDescriptorsAreNeverFreed) {
  Lender lender;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_UI1;
  // The variant borrows the descriptor, so lender has to outlive it.
  v.parray = &lender.descriptor;

  // Reading through the usual calls works.
  LONG hi = 0;
  EXPECT_EQ(SafeArrayGetUBound(v.parray, 1, &hi), S_OK);
  EXPECT_EQ(hi, 5);
  BYTE* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_EQ(data, lender.buffer);
  SafeArrayUnaccessData(v.parray);

  // A copy is an ordinary array that knows its element type.
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
  EXPECT_NE(copy.parray, &lender.descriptor);
  // The flags describe whose memory it is. The copy has memory of its own and must not inherit
  // them, or VariantClear would not free it.
  EXPECT_EQ(copy.parray->fFeatures & (FADF_EMBEDDED | FADF_FIXEDSIZE), 0);
  VARTYPE vt;
  // The descriptor itself records no element type, as the last check of this test shows, so the
  // type comes from the variant's vt.
  EXPECT_EQ(SafeArrayGetVartype(copy.parray, &vt), S_OK);
  EXPECT_EQ(vt, VT_UI1);
  EXPECT_EQ(static_cast<BYTE*>(copy.parray->pvData)[5], 6);
  EXPECT_EQ(VariantClear(&copy), S_OK);

  // Clearing the variant leaves descriptor and memory to their owner.
  SAFEARRAYBOUND nb = {3, 0};
  // A new size would need new memory, which cannot replace a buffer that belongs to another
  // object.
  EXPECT_EQ(SafeArrayRedim(v.parray, &nb), E_INVALIDARG);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(lender.descriptor.pvData, lender.buffer);
  EXPECT_EQ(lender.buffer[5], 6);
  // Destroying reports success even though descriptor and buffer stay where they are.
  EXPECT_EQ(SafeArrayDestroy(&lender.descriptor), S_OK);
  EXPECT_EQ(lender.descriptor.pvData, lender.buffer);
  EXPECT_EQ(SafeArrayGetVartype(&lender.descriptor, &vt), E_INVALIDARG);
}

TEST(SafeArray, StaticDescriptorsReleaseTheirElementsButKeepTheMemory) {
  Counted obj;
  // This extra reference is the one the slot owns. The array gives it back, which leaves the 1
  // that belongs to obj.
  obj.AddRef();
  IUnknown* slots[2] = {&obj, nullptr};
  SAFEARRAY d{};
  d.cDims = 1;
  // One flag says that the elements are interface pointers to release, the other that the memory
  // is not to be freed.
  d.fFeatures = FADF_STATIC | FADF_UNKNOWN;
  d.cbElements = sizeof(IUnknown*);
  d.pvData = slots;
  d.rgsabound[0].cElements = 2;
  EXPECT_EQ(SafeArrayDestroy(&d), S_OK);
  EXPECT_EQ(obj.refs, 1u);
  // The slot is set to null so that the pointer cannot be released a second time. The other slot
  // was null from the start and is passed over.
  EXPECT_EQ(slots[0], nullptr);
  EXPECT_EQ(d.pvData, slots);
}

}  // namespace
