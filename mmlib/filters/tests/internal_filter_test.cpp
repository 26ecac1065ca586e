// What the internal filters share: the display name answer, the creator template, and the two
// string helpers of the graph engine.
#include <gtest/gtest.h>

#include <oleauto.h>

#include <string>
#include <vector>

#include "filters/internal_filter.h"
#include "server/utility.h"

namespace {

// A bare COM object that carries CFilterInfoImpl and is no filter, so the display name can be
// tested alone and a query for IBaseFilter has to fail.
class NamedObject : public CUnknown, public CFilterInfoImpl {
 public:
  NamedObject(LPUNKNOWN outer, HRESULT* phr) : CUnknown(TEXT("named"), outer, phr), CFilterInfoImpl(u"ZRMM Test") {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // CUnknown does not know this interface, so it is answered here; GetInterface adds the
    // reference that the caller must release.
    if (riid == IID_IzrmmFilterInfo) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
};

TEST(InternalFilter, NameIsAFreshCopyEachCall) {
  IzrmmFilterInfo* info = nullptr;
  ASSERT_EQ(S_OK, CreateInternalFilter(CreateFilterObject<NamedObject>, IID_IzrmmFilterInfo,
                                       reinterpret_cast<void**>(&info)));
  LPWSTR a = nullptr;
  LPWSTR b = nullptr;
  ASSERT_EQ(S_OK, info->GetName(&a));
  ASSERT_EQ(S_OK, info->GetName(&b));
  // Both strings are still allocated here, so equal pointers would mean one shared buffer, which
  // the calls below would free twice.
  EXPECT_NE(a, b);
  EXPECT_EQ(std::u16string(u"ZRMM Test"), std::u16string(a));
  EXPECT_EQ(std::u16string(u"ZRMM Test"), std::u16string(b));
  CoTaskMemFree(a);
  CoTaskMemFree(b);
  EXPECT_EQ(E_POINTER, info->GetName(nullptr));
  IUnknown* other = nullptr;
  EXPECT_EQ(E_NOINTERFACE, info->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&other)));
  // A count of 0 shows that the failed QueryInterface above left no reference behind.
  EXPECT_EQ(0u, info->Release());
}

TEST(InternalFilter, MakeBstrOrNull) {
  struct Case {
    const char16_t* text;
    bool kept;
  };
  const Case cases[] = {{nullptr, false}, {u"", false}, {u"x", false}, {u"xy", true}, {u"{CLSID}", true}};
  for (const Case& c : cases) {
    BSTR b = MakeBstrOrNull(c.text);
    EXPECT_EQ(c.kept, b != nullptr) << (c.text ? std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) : "null");
    if (b) {
      EXPECT_EQ(std::u16string(c.text), std::u16string(b));
    }
    SysFreeString(b);
  }
}

TEST(InternalFilter, DecodeBase64) {
  struct Case {
    const char16_t* text;
    std::string bytes;
  };
  // /+/+ stands for the values 63, 62, 63, 62, whose 24 bits regroup into FF EF FE. TWE gives 18
  // bits: two bytes, and the last two bits are dropped.
  const Case cases[] = {
      {nullptr, ""},
      {u"", ""},
      {u"TWFu", "Man"},
      {u"TWE=", "Ma"},
      {u"TQ==", "M"},
      {u"TWE", "Ma"},                // no padding
      {u"TQ", "M"},
      {u"T", ""},                    // a lone character gives nothing
      {u"TW\r\nF u\t", "Man"},       // blanks and line breaks take no place
      {u"TW\u00e9\u4e2dFu", "Man"},  // characters beyond the alphabet are skipped
      {u"TWFu=TWFu", "Man"},         // the first '=' ends the text
      {u"/+/+", "\xff\xef\xfe"},
      {u"AAAA", std::string(3, '\0')},
  };
  for (const Case& c : cases) {
    ULONG count = 12345;
    ASSERT_EQ(S_OK, DecodeBase64(nullptr, &count, c.text));
    EXPECT_EQ(c.bytes.size(), count);
    // The extra byte is a guard, and it keeps data() non-null for a count of 0, since a null
    // buffer asks for the size.
    std::vector<BYTE> out(count + 1, 0xAA);
    ULONG cb = count;
    ASSERT_EQ(S_OK, DecodeBase64(out.data(), &cb, c.text));
    EXPECT_EQ(c.bytes, std::string(out.begin(), out.begin() + cb));
    EXPECT_EQ(0xAA, out[count]);  // nothing beyond the capacity
  }
  // The text decodes to six bytes, ManMan, but the capacity is 2: the call fails after filling the
  // two bytes that fit, and small[2] stays 0.
  BYTE small[4] = {0, 0, 0, 0xAA};
  ULONG cb = 2;
  EXPECT_EQ(E_INVALIDARG, DecodeBase64(small, &cb, u"TWFuTWFu"));
  EXPECT_EQ('M', small[0]);
  EXPECT_EQ('a', small[1]);
  EXPECT_EQ(0, small[2]);
  EXPECT_EQ(E_POINTER, DecodeBase64(small, nullptr, u"TWFu"));
}

}  // namespace
