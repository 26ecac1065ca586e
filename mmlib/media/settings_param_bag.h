// CParamBag: the saved state of one filter or processor, as an IPropertyBag of name/value texts,
// or as object data (the Base64 of what the object wrote into a stream), with its class id.
//
// The bag is not reference counted: AddRef and Release change nothing. Its creator deletes it,
// or hands it to a collection item that owns it from then on.
#pragma once

#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/settings_base64.h"

class CParamBag : public IPropertyBag, public CBase64 {
 public:
  CParamBag() = default;
  ~CParamBag() override;
  CParamBag(const CParamBag&) = delete;
  CParamBag& operator=(const CParamBag&) = delete;

  // IUnknown (no count)
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 0; }
  // IPropertyBag
  STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
  STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override;

  // Replaces the value and name spelling of the pair named `name` (without regard to case), or
  // appends a pair; a null value makes a pair without value. False when memory runs out.
  bool SetValue(LPCWSTR name, LPCWSTR value);
  // The pair's position, or -1.
  int FindIndex(LPCWSTR name) const;
  // Class id GUID_NULL, no data, no pairs.
  void Clear();
  // The whole data value, prefix included; none clears it. False when memory runs out.
  bool SetData(LPCWSTR data);
  void SetClassID(REFCLSID clsid) { m_clsid = clsid; }

  REFCLSID GetClassID() const { return m_clsid; }
  LPCWSTR GetData() const { return m_data ? m_data->c_str() : nullptr; }
  size_t Count() const { return m_pairs.size(); }
  LPCWSTR NameAt(size_t i) const { return m_pairs[i].name.c_str(); }
  LPCWSTR ValueAt(size_t i) const { return m_pairs[i].value ? m_pairs[i].value->c_str() : nullptr; }

  // Captures the object's state: through IPersistPropertyBag into the pairs, else through
  // IPersistStream(Init) into the data; an object with none of them leaves the bag empty.
  HRESULT SaveFromObject(IUnknown* object);
  // Applies the data through IPersistStream(Init), or the pairs through IPersistPropertyBag,
  // else by name as properties of the object's IDispatch.
  HRESULT LoadIntoObject(IUnknown* object);
  // Creates the object of the bag's class with the state applied. S_FALSE for a bag without
  // class. The class must be the one `moniker` stands for (its "CLSID"), created in process;
  // any other class, or a class without moniker, gives E_ACCESSDENIED and nothing is created.
  HRESULT CreateObject(IMoniker* moniker, REFIID riid, void** ppv);

 private:
  struct Pair {
    std::u16string name;
    std::optional<std::u16string> value;
  };
  template <class Persist>
  HRESULT SaveThroughStream(Persist* persist);

  CLSID m_clsid = GUID_NULL;
  std::optional<std::u16string> m_data;
  std::vector<Pair> m_pairs;
};
