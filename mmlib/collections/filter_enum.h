// The filter enumerator: reads and changes the merit of registered DirectShow filters and
// switches filters off and on, named by device-moniker display name or by friendly name. The
// walks over the filter categories behind it also turn friendly names into display names for
// the graph builder's preferred filters.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <streams.h>

#include "server/com_module.h"
#include "server/class_registration.h"
#include "server/error_text.h"

ZR_INTERFACE(IzrmmFilterEnum, "001710BF-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Merit)(BSTR Name, LONG * pMerit) PURE;
  STDMETHOD(put_Merit)(BSTR Name, LONG merit) PURE;
  STDMETHOD(get_Enable)(BSTR Name, VARIANT_BOOL * pFlag) PURE;
  STDMETHOD(put_Enable)(BSTR Name, VARIANT_BOOL flag) PURE;
};

DEFINE_GUID(CLSID_zrmmFilterEnum, 0x001710BE, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

// One visited filter; text fields stay empty when the registration lacks the value.
struct FilterRecord {
  LONG ordinal = 0;  // position within its category, from 0
  CComBSTR friendlyName;
  CComBSTR clsid;        // the registered "CLSID" text
  CComBSTR displayName;  // of the filter's moniker
  ULONG merit = 0;       // 0 when the registration cannot be read
};

// One visited category.
struct CategoryWalker {
  LONG ordinal = -1;  // position in the category of categories, from 0
  CComBSTR friendlyName;
  CComBSTR clsid;  // the category's "CLSID" text
};

// The visitor of the walks.
class iFilterNotifier {
 public:
  virtual ~iFilterNotifier() = default;
  virtual HRESULT OnFilter(CategoryWalker* walker, FilterRecord* record) = 0;
  // 1 ends the walk after the current filter.
  virtual BOOL IsFound() = 0;
};

// Finds the display name of the first filter of a friendly name (any case).
class cExtortDisplayName : public iFilterNotifier {
 public:
  explicit cExtortDisplayName(LPCOLESTR name = nullptr) : m_wanted(name) {}
  HRESULT OnFilter(CategoryWalker* walker, FilterRecord* record) override;
  BOOL IsFound() override { return m_found; }

  CComBSTR m_result;
  CComBSTR m_wanted;
  BOOL m_found = 0;
};

// Finds the category (its class identifier text) of the filter of a display name (any case).
class cExtortFilterCategory : public iFilterNotifier {
 public:
  explicit cExtortFilterCategory(LPCOLESTR displayName) : m_wanted(displayName) {}
  HRESULT OnFilter(CategoryWalker* walker, FilterRecord* record) override;
  BOOL IsFound() override { return m_found; }

  CComBSTR m_wanted;
  CComBSTR m_result;
  BOOL m_found = 0;
};

// Visits every filter of every filter category, in category order, then filter order.
HRESULT WalkFilterCategories(iFilterNotifier* notifier);
// Visits every filter of the walker's category.
HRESULT WalkCategoryFilters(CategoryWalker* walker, iFilterNotifier* notifier);

// Turns a filter name into a device-moniker display name, appended to result (callers pass an
// empty one): "@device:..." names are kept as they are, other names are looked up by friendly
// name. S_OK or E_INVALIDARG.
HRESULT ResolveFilterDisplayName(LPCOLESTR name, CComBSTR& result);

// ---- the creatable object ----

class ATL_NO_VTABLE CzrmmFilterEnum : public CComObjectRootEx<CComSingleThreadModel>,
                                      public CComCoClass<CzrmmFilterEnum, &CLSID_zrmmFilterEnum>,
                                      public IDispatchImpl<IzrmmFilterEnum>,
                                      public ISupportErrorInfoImpl<&IID_IzrmmFilterEnum>,
                                      public CzrmmError<CLSID_zrmmFilterEnum, IID_IzrmmFilterEnum> {
 public:
  using CzrmmError<CLSID_zrmmFilterEnum, IID_IzrmmFilterEnum>::Error;

  DECLARE_ZRMM_REGISTRY(zrmmFilterEnum)

  BEGIN_COM_MAP(CzrmmFilterEnum)
  COM_INTERFACE_ENTRY(IzrmmFilterEnum)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  // A new object made inside the library (whose ATL module it counts in), queried for riid.
  static HRESULT CreateObject(REFIID riid, void** ppv);

  STDMETHODIMP get_Merit(BSTR Name, LONG* pMerit) override;
  STDMETHODIMP put_Merit(BSTR Name, LONG merit) override;
  STDMETHODIMP get_Enable(BSTR Name, VARIANT_BOOL* pFlag) override;
  STDMETHODIMP put_Enable(BSTR Name, VARIANT_BOOL flag) override;

  // The merit of the filter's registration: the current one ("FilterData") or the one saved by
  // the last switch ("FilterDataOld").
  static HRESULT ReadRegistration(LPCOLESTR displayName, ULONG* pMerit, BOOL fromSaved);
  // Registers the filter again with another merit; with keep, saves the registration it had
  // before as "FilterDataOld".
  static HRESULT SetMerit(LPCOLESTR displayName, ULONG merit, BOOL keep);
};
