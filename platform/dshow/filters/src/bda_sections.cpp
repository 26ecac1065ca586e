// The BDA section receivers: "MPEG-2 Sections and Tables" (CLSID_Mpeg2Data) and the BDA MPEG2
// Transport Information Filter. Each takes one MEDIATYPE_MPEG2_SECTIONS input from a
// demultiplexer's section pin and counts what arrives.
#include <ksmedia.h>
#include <streams.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>

#include <atomic>
#include <new>

#include "dshow_internal.h"
#include "dshow_server.h"
#include "mpeg2_ts.h"

namespace zrsections {
namespace {

// Counts the MPEG-2 sections that arrive and how many of them are well formed, and passes nothing
// on. SectionInput accepts the sections major type and hands each non-empty sample that the base
// pin lets through to SectionFilter::Take, which updates three atomic counters that GetCounts
// reads without a lock. One filter class serves two CLSIDs through the Create template, and both
// share one pin description. RegisterTransportInformation also enters the second of them in a BDA
// category.
class SectionFilter;

class SectionInput final : public CBaseInputPin {
 public:
  SectionInput(SectionFilter* filter, CCritSec* lock, HRESULT* phr);
  // The major type alone decides; subtype and format block are not looked at.
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    return IsEqualGUID(*pmt->Type(), MEDIATYPE_MPEG2_SECTIONS) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  STDMETHODIMP Receive(IMediaSample* sample) override;

 private:
  SectionFilter* filter_;
};

class SectionFilter final : public CBaseFilter, public IZrSectionCount {
 public:
  SectionFilter(LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr) : CBaseFilter(NAME("Sections"), outer, &lock_, clsid) {
    // The base pin reports its own failure through phr, while a null pointer means the pin could
    // not be allocated. Create deletes the filter in both cases, and the destructor copes with a
    // null input_.
    input_ = new (std::nothrow) SectionInput(this, &lock_, phr);
    if (!input_ && phr) *phr = E_OUTOFMEMORY;
  }
  ~SectionFilter() override { delete input_; }

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IZrSectionCount)) return GetInterface(static_cast<IZrSectionCount*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? input_ : nullptr; }

  // The counters are loaded one after another, so a section arriving in between can show in one
  // value and not yet in another. The last table id stays -1 until a section of at least three
  // bytes has come.
  STDMETHODIMP GetCounts(LONG* sections, LONG* valid, LONG* lastTableId) override {
    if (!sections || !valid || !lastTableId) return E_POINTER;
    *sections = sections_;
    *valid = valid_;
    *lastTableId = lastTableId_;
    return S_OK;
  }

  void Take(const BYTE* data, LONG size) {
    ++sections_;
    if (size >= 3) {
      // The length is 12 bits, the low nibble of byte 1 and then byte 2, and counts what follows
      // these three bytes. 00 B0 0D gives 13, so total is 16 and the sample must hold exactly 16
      // bytes. A CRC run over the section including its stored CRC comes to 0 when the data is
      // intact.
      size_t total = 3 + ((size_t(data[1] & 0x0F) << 8) | data[2]);
      // The CRC closes the section (the syntax indicator says it has one).
      if (total == size_t(size) && (!(data[1] & 0x80) || zrts::SectionCrc(data, total) == 0)) ++valid_;
      // Set for a section that failed the check above as well.
      lastTableId_ = data[0];
    }
  }

 private:
  CCritSec lock_;
  SectionInput* input_ = nullptr;
  std::atomic<LONG> sections_{0}, valid_{0}, lastTableId_{-1};
};

SectionInput::SectionInput(SectionFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(NAME("Section input"), filter, lock, phr, u"In"), filter_(filter) {}

STDMETHODIMP SectionInput::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  // S_FALSE, the base pin's answer during a flush, is passed back too, so such a sample is not
  // counted.
  if (hr != S_OK) return hr;
  BYTE* data = nullptr;
  if (SUCCEEDED(sample->GetPointer(&data)) && data && sample->GetActualDataLength() > 0)
    filter_->Take(data, sample->GetActualDataLength());
  return S_OK;
}

template <const CLSID& kClsid>
HRESULT Create(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // COM lets an aggregating outer object ask for IUnknown only, since it must hold the inner,
  // non-delegating one.
  if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  HRESULT hr = S_OK;
  auto* f = new (std::nothrow) SectionFilter(outer, kClsid, &hr);
  if (!f) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete f;
    return hr;
  }
  // A new object starts with a count of 0. This temporary reference makes the release below
  // destroy the filter if the query fails; if it succeeds, the caller's reference keeps it alive.
  f->NonDelegatingAddRef();
  hr = f->NonDelegatingQueryInterface(riid, ppv);
  f->NonDelegatingRelease();
  return hr;
}

const REGPINTYPES kSectionTypes[] = {{&MEDIATYPE_MPEG2_SECTIONS, &GUID_NULL}};

zrdshow::SystemFilterPins SectionPins() {
  // Static because the returned structure only points at the array.
  static const REGFILTERPINS2 kPins[] = {{REG_PINFLAG_B_RENDERER, 1, 1, kSectionTypes, 0, nullptr, &GUID_NULL}};
  return {kPins, 1};
}

constexpr char16_t kTransportInformationName[] = u"BDA MPEG2 Transport Information Filter";

const zrdshow::SystemClass g_mpeg2Data(CLSID_Mpeg2Data, u"MPEG-2 Sections and Tables", Create<CLSID_Mpeg2Data>,
                                       MERIT_DO_NOT_USE, SectionPins);
const zrdshow::SystemClass g_transportInformation(CLSID_ZrTransportInformation, kTransportInformationName,
                                                  Create<CLSID_ZrTransportInformation>, MERIT_DO_NOT_USE,
                                                  SectionPins);

// The transport information filter's entry in its BDA category, by its name.
HRESULT RegisterTransportInformation(BOOL reg) {
  IFilterMapper2* mapper = nullptr;
  HRESULT hr = zrdshow::CreateFilterMapper(IID_IFilterMapper2, reinterpret_cast<void**>(&mapper));
  if (FAILED(hr)) return hr;
  if (reg) {
    zrdshow::SystemFilterPins pins = SectionPins();
    REGFILTER2 rf2{};
    // Version 2 selects the REGFILTERPINS2 member of the union, which is the one filled in below.
    rf2.dwVersion = 2;
    rf2.dwMerit = MERIT_DO_NOT_USE;
    rf2.cPins2 = pins.count;
    rf2.rgPins2 = pins.pins;
    hr = mapper->RegisterFilter(CLSID_ZrTransportInformation, kTransportInformationName, nullptr,
                                &KSCATEGORY_BDA_TRANSPORT_INFORMATION, kTransportInformationName, &rf2);
  } else {
    mapper->UnregisterFilter(&KSCATEGORY_BDA_TRANSPORT_INFORMATION, kTransportInformationName,
                             CLSID_ZrTransportInformation);
    // The result of the removal is not looked at, so unregistering an entry that is absent also
    // succeeds.
    hr = S_OK;
  }
  mapper->Release();
  return hr;
}

const zrdshow::SystemRegistration g_transportInformationEntry(RegisterTransportInformation);

}  // namespace
}  // namespace zrsections
