// The video inputs of a capture device: the routes through the crossbars upstream of its analog
// video input, found depth first, and their selection.
#include "capture/capture_inputs.h"

#include <new>

namespace {

// Finds the ways a video signal can reach a capture device through its crossbars and offers each
// as a selectable COM item. Binding clears the old state, the two BuildRoutes methods recurse
// through RouteInputs with a chain of records on the stack, SaveRoute copies each finished chain
// to the heap, and MakeItems wraps each copy in an item. The current selection is not stored:
// FindRoutedInput reads it back from the crossbars and SelectRoute changes it there. Items point
// to the collection and its routes without owning them, so Clear detaches them first.
struct ConnectorName {
  LONG type;
  const char16_t* name;
};
// Find compares against these names as well, so changing one changes what callers can look up.
constexpr ConnectorName kConnectorNames[] = {
    {1, u"Video Tuner"},         {2, u"Video Composite"},     {3, u"Video SVideo"},
    {4, u"Video RGB"},           {5, u"Video YRYBY"},         {6, u"Video SerialDigital"},
    {7, u"Video ParallelDigital"}, {8, u"Video SCSI"},        {9, u"Video AUX"},
    {10, u"Video 1394"},         {11, u"Video USB"},          {12, u"Video Decoder"},
    {13, u"Video Encoder"},      {0x1000, u"Audio Tuner"},    {0x1001, u"Audio Line"},
    {0x1002, u"Audio Mic"},      {0x1003, u"Audio AESDigital"}, {0x1004, u"Audio SPDIFDigital"},
    {0x1005, u"Audio SCSI"},     {0x1006, u"Audio AUX"},      {0x1007, u"Audio 1394"},
    {0x1008, u"Audio USB"},      {0x1009, u"Audio Decoder"},
};

// Connector types from 0x1000 are audio.
constexpr LONG kFirstAudioConnector = 0x1000;
// The item array grows by this many entries.
constexpr LONG kItemsStep = 128;
// Crossbars wired into a loop would lead the search round forever; no real chain is this long.
constexpr LONG kMaxDepth = 32;

// Folds ASCII letters only, whatever the locale. The loop stops at the shorter string, so "Video"
// against "Video USB" ends up comparing the terminator with a space and fails.
bool EqualNoCase(const char16_t* a, const char16_t* b) {
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

// Walks the steps of a saved route, the crossbar farthest from the device first.
template <class F>
void ForEachStep(const CRouting* route, F f) {
  for (const CRouting* step = route; step; step = step->Downstream) f(*step);
}

// At depth 0 no step has been recorded, so there is nothing to save. Deeper, S_FALSE tells
// RouteInputs that the record it has just filled is the far end of a route.
HRESULT Terminal(LONG depth) { return depth == 0 ? E_FAIL : S_FALSE; }

}  // namespace

const char16_t* GetPhysicalConnectorName(LONG type) {
  for (const ConnectorName& row : kConnectorNames)
    if (row.type == type) return row.name;
  return u"Unknown";
}

HRESULT GetCrossbarPin(IAMCrossbar* crossbar, LONG index, bool input, IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  *ppPin = nullptr;
  CComPtr<IBaseFilter> filter;
  LONG outputs = 0, inputs = 0;
  if (!crossbar || FAILED(crossbar->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter))) ||
      FAILED(crossbar->get_PinCounts(&outputs, &inputs)) || index < 0)
    return E_FAIL;
  // With 4 inputs, output 1 is at position 5 of the enumeration.
  LONG position = input ? index : inputs + index;
  CComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return E_FAIL;
  // The pointer is released before each Next, because CComPtr's operator& expects it to be empty.
  for (CComPtr<IPin> pin; pins->Next(1, &pin, nullptr) == S_OK; pin.Release()) {
    if (position-- == 0) {
      *ppPin = pin.Detach();
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT GetCrossbarPinIndex(IAMCrossbar* crossbar, IPin* pin, bool input, LONG* pIndex) {
  if (!pIndex) return E_POINTER;
  CComPtr<IBaseFilter> filter;
  LONG outputs = 0, inputs = 0;
  if (!crossbar || FAILED(crossbar->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter))) ||
      FAILED(crossbar->get_PinCounts(&outputs, &inputs)))
    return E_FAIL;
  CComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return E_FAIL;
  LONG position = 0;
  for (CComPtr<IPin> p; pins->Next(1, &p, nullptr) == S_OK; p.Release(), ++position) {
    // The reverse mapping: with 4 inputs, an output pin met at position 5 gives index 1. The index
    // is written only on a match.
    if (p == pin) {
      *pIndex = input ? position : position - inputs;
      return S_OK;
    }
  }
  return E_FAIL;
}

// ---- the collection ----

void CzrmmCaptureInputs::Clear() {
  // A client may still hold an item after this Release, so its links are cut first; it then has a
  // null name and is not selected.
  for (LONG i = 0; i < m_count; ++i) {
    m_items[i]->m_collection = nullptr;
    m_items[i]->m_route = nullptr;
    m_items[i]->Release();
  }
  delete[] m_items;
  m_items = nullptr;
  m_count = m_capacity = 0;
  // CRouting has no destructor code to drop its crossbar, so the references taken in SaveRoute are
  // given back here, before the arrays go.
  for (auto& route : m_routes)
    ForEachStep(&route[0], [](const CRouting& step) {
      if (step.Crossbar) step.Crossbar->Release();
    });
  m_routes.clear();
  m_rootRouting = CRouting();
}

HRESULT CzrmmCaptureInputs::BindToPin(IPin* pin) {
  Clear();
  if (!pin) return S_OK;
  // The result is ignored on purpose of the outcome: a device without a crossbar gives an empty
  // collection and S_OK.
  BuildRoutesFromPin(pin, &m_rootRouting, 0);
  return MakeItems();
}

HRESULT CzrmmCaptureInputs::BindToFilter(IBaseFilter* filter) {
  Clear();
  if (!filter) return S_OK;
  BuildRoutesFromFilter(filter, &m_rootRouting, 0);
  return MakeItems();
}

HRESULT CzrmmCaptureInputs::MakeItems() {
  for (auto& route : m_routes) {
    if (m_count == m_capacity) {
      auto* grown = new (std::nothrow) CzrmmCaptureInput*[size_t(m_capacity) + kItemsStep];
      if (!grown) return Error(E_OUTOFMEMORY);
      // The pointers move with the references they stand for, so no counts change.
      for (LONG i = 0; i < m_count; ++i) grown[i] = m_items[i];
      delete[] m_items;
      m_items = grown;
      m_capacity += kItemsStep;
    }
    CComObject<CzrmmCaptureInput>* input = nullptr;
    HRESULT hr = CComObject<CzrmmCaptureInput>::CreateInstance(&input);
    if (FAILED(hr)) return Error(hr);
    // CreateInstance returns an object with a count of zero; this reference is the collection's
    // own.
    input->AddRef();
    input->m_collection = this;
    input->m_index = m_count;
    // Each route is its own heap array, so this address holds until Clear.
    input->m_route = &route[0];
    m_items[m_count++] = input;
  }
  return S_OK;
}

// The next record lives in this stack frame, so the chain is valid only while follow runs and
// SaveRoute must copy it. Suppose crossbar A is next to the device, its input 0 is fed by crossbar
// B with two open inputs, and its input 1 is open: the routes saved are B0-A0, B1-A0 and A1, in
// that order.
template <class Follow>
HRESULT CzrmmCaptureInputs::RouteInputs(IAMCrossbar* crossbar, LONG inputs, LONG output, CRouting* record, LONG depth,
                                        Follow&& follow) {
  LONG outRelated = -1, outType = 0;
  crossbar->get_CrossbarPinInfo(FALSE, output, &outRelated, &outType);
  for (LONG i = 0; i < inputs; ++i) {
    LONG related = -1, type = 0;
    if (FAILED(crossbar->get_CrossbarPinInfo(TRUE, i, &related, &type)) || type >= kFirstAudioConnector) continue;
    // CanRoute answers no with S_FALSE, which is a success code, so only S_OK will do.
    if (crossbar->CanRoute(output, i) != S_OK) continue;
    CRouting next;
    next.Downstream = record;
    record->Upstream = &next;
    record->VideoIn = i;
    record->VideoOut = output;
    record->AudioIn = related;
    record->AudioOut = outRelated;
    record->Crossbar = crossbar;
    record->InputType = type;
    record->OutputType = outType;
    record->Depth = depth;
    HRESULT hr = follow(i, &next);
    record->Upstream = nullptr;
    // S_OK means the deeper levels have already saved their routes, and an error drops this input;
    // saving in either case would add a route cut short.
    if (hr == S_FALSE) SaveRoute(record);
  }
  return S_OK;
}

HRESULT CzrmmCaptureInputs::BuildRoutesFromPin(IPin* pin, CRouting* record, LONG depth) {
  CComPtr<IPin> upstream;
  if (pin->ConnectedTo(&upstream) != S_OK || !upstream) return Terminal(depth);
  PIN_INFO info{};
  if (FAILED(upstream->QueryPinInfo(&info))) return S_OK;
  CComPtr<IBaseFilter> filter;
  // QueryPinInfo hands over a counted filter pointer; Attach takes that reference without adding
  // another.
  filter.Attach(info.pFilter);
  CComPtr<IAMCrossbar> crossbar;
  if (!filter || FAILED(filter->QueryInterface(IID_IAMCrossbar, reinterpret_cast<void**>(&crossbar))))
    return Terminal(depth);
  // S_OK rather than S_FALSE, so an overlong chain is dropped and not saved in part.
  if (depth >= kMaxDepth) return S_OK;

  LONG outputs = 0, inputs = 0, output = -1;
  if (FAILED(crossbar->get_PinCounts(&outputs, &inputs)) ||
      FAILED(GetCrossbarPinIndex(crossbar, upstream, false, &output)))
    return S_OK;
  return RouteInputs(crossbar, inputs, output, record, depth, [&](LONG input, CRouting* next) {
    CComPtr<IPin> inputPin;
    HRESULT hr = GetCrossbarPin(crossbar, input, true, &inputPin);
    return FAILED(hr) ? hr : BuildRoutesFromPin(inputPin, next, depth + 1);
  });
}

// Here depth is also the output number, and each level stays on the same crossbar. With 2 outputs
// and 3 video inputs that can all reach both, this gives 3 * 3 = 9 routes of two steps.
HRESULT CzrmmCaptureInputs::BuildRoutesFromFilter(IBaseFilter* filter, CRouting* record, LONG depth) {
  CComPtr<IAMCrossbar> crossbar;
  LONG outputs = 0, inputs = 0;
  if (FAILED(filter->QueryInterface(IID_IAMCrossbar, reinterpret_cast<void**>(&crossbar))) ||
      FAILED(crossbar->get_PinCounts(&outputs, &inputs)) || depth >= outputs)
    return Terminal(depth);
  return RouteInputs(crossbar, inputs, depth, record, depth,
                     [&](LONG, CRouting* next) { return BuildRoutesFromFilter(filter, next, depth + 1); });
}

HRESULT CzrmmCaptureInputs::SaveRoute(CRouting* record) {
  // Depth counts from zero: a record at depth 2 ends a route of three steps.
  const LONG steps = record->Depth + 1;
  std::unique_ptr<CRouting[]> route(new (std::nothrow) CRouting[size_t(steps)]);
  if (!route) return E_FAIL;
  const CRouting* from = record;
  for (LONG k = 0; k < steps && from; ++k, from = from->Downstream) {
    CRouting& step = route[k];
    step.VideoIn = from->VideoIn;
    step.VideoOut = from->VideoOut;
    step.AudioIn = from->AudioIn;
    step.AudioOut = from->AudioOut;
    step.Crossbar = from->Crossbar;
    // The builders' smart pointers let go when the recursion unwinds, so a saved step needs its
    // own reference.
    if (step.Crossbar) step.Crossbar->AddRef();
    step.InputType = from->InputType;
    step.OutputType = from->OutputType;
    step.Depth = from->Depth;
    // The links are rebuilt to point within the array, since those of the source records lead into
    // stack frames.
    step.Upstream = k > 0 ? &route[k - 1] : nullptr;
    if (k > 0) route[k - 1].Downstream = &step;
  }
  m_routes.push_back(std::move(route));
  return S_OK;
}

void CzrmmCaptureInputs::SelectRoute(const CzrmmCaptureInput* input) {
  if (!input || !input->m_route) return;
  ForEachStep(input->m_route, [](const CRouting& step) {
    if (!step.Crossbar) return;
    step.Crossbar->Route(step.VideoOut, step.VideoIn);
    // -1 marks a pin without a related audio pin.
    if (step.AudioOut != -1 && step.AudioIn != -1) step.Crossbar->Route(step.AudioOut, step.AudioIn);
  });
}

LONG CzrmmCaptureInputs::FindRoutedInput(bool videoOnly) const {
  // A crossbar that fails to answer counts as not routed.
  auto routedTo = [](const CRouting& step, LONG out, LONG in) {
    LONG actual = -1;
    return step.Crossbar && SUCCEEDED(step.Crossbar->get_IsRoutedTo(out, &actual)) && actual == in;
  };
  for (LONG i = 0; i < m_count; ++i) {
    bool routed = m_items[i]->m_route != nullptr;
    ForEachStep(m_items[i]->m_route, [&](const CRouting& step) {
      if (!routedTo(step, step.VideoOut, step.VideoIn)) routed = false;
      if (!videoOnly && step.AudioOut != -1 && step.AudioIn != -1 && !routedTo(step, step.AudioOut, step.AudioIn))
        routed = false;
    });
    if (routed) return i;
  }
  return -1;
}

// The pointer is borrowed, with no reference added; an index out of range gives null, which
// SelectRoute ignores.
const CzrmmCaptureInput* CzrmmCaptureInputs::InputAt(LONG index) const {
  return index >= 0 && index < m_count ? m_items[index] : nullptr;
}

STDMETHODIMP CzrmmCaptureInputs::get_Count(LONG* pCount) {
  if (!pCount) return Error(E_POINTER);
  *pCount = m_count;
  return S_OK;
}

STDMETHODIMP CzrmmCaptureInputs::Item(LONG index, IzrmmCaptureInput** ppItem) {
  if (!ppItem) return Error(E_POINTER);
  *ppItem = nullptr;
  if (index < 0 || index >= m_count) return Error(DISP_E_BADINDEX);
  *ppItem = m_items[index];
  (*ppItem)->AddRef();
  return S_OK;
}

STDMETHODIMP CzrmmCaptureInputs::get__NewEnum(IUnknown**) { return Error(E_NOTIMPL); }

// Asks the crossbars on each call; -1 with S_OK means that no route is fully in effect.
STDMETHODIMP CzrmmCaptureInputs::get_Selection(LONG* pIndex) {
  if (!pIndex) return Error(E_POINTER);
  *pIndex = FindRoutedInput(false);
  return S_OK;
}

STDMETHODIMP CzrmmCaptureInputs::get_NearestSelection(LONG* pIndex) {
  if (!pIndex) return Error(E_POINTER);
  *pIndex = FindRoutedInput(true);
  return S_OK;
}

STDMETHODIMP CzrmmCaptureInputs::put_Selection(LONG index) {
  SelectRoute(InputAt(index));
  return S_OK;
}

// Looks at the connector at the far end of each route. If two inputs are "Video Composite", the
// lower index is returned; no match gives -1 with S_OK.
STDMETHODIMP CzrmmCaptureInputs::Find(BSTR name, LONG* pIndex) {
  if (!name || !pIndex) return Error(E_POINTER);
  *pIndex = -1;
  for (LONG i = 0; i < m_count; ++i) {
    if (m_items[i]->m_route && EqualNoCase(GetPhysicalConnectorName(m_items[i]->m_route->InputType), name)) {
      *pIndex = i;
      break;
    }
  }
  return S_OK;
}

STDMETHODIMP CzrmmCaptureInputs::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmCaptureInputs) || IsEqualIID(riid, IID_IzrmmCaptureInputs1) ? S_OK : S_FALSE;
}

// ---- one input ----

STDMETHODIMP CzrmmCaptureInput::get_Name(BSTR* pName) {
  if (!pName) return Error(E_POINTER);
  *pName = nullptr;
  if (!m_route) return S_OK;
  *pName = SysAllocString(GetPhysicalConnectorName(m_route->InputType));
  return *pName ? S_OK : Error(E_OUTOFMEMORY);
}

STDMETHODIMP CzrmmCaptureInput::get_FriendlyName(BSTR* pName) { return get_Name(pName); }

// FindRoutedInput returns the first match, so of two items whose routes are both in effect only
// the lower one reports itself selected.
STDMETHODIMP CzrmmCaptureInput::get_Selected(VARIANT_BOOL* pSelected) {
  if (!pSelected) return Error(E_POINTER);
  *pSelected = m_collection && m_collection->FindRoutedInput(false) == m_index ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CzrmmCaptureInput::put_Selected(VARIANT_BOOL) {
  if (m_collection) m_collection->SelectRoute(this);
  return S_OK;
}

STDMETHODIMP CzrmmCaptureInput::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmCaptureInput) ? S_OK : S_FALSE;
}
