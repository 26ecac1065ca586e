// The capture object's settings text: <ZRMMCAPTURE version="2"> with the preview and capture
// settings, the devices with their inputs, size and subtype, the tuner and crossbar states, the
// processor chains and the selected compressors.
#include <cstdio>
#include <memory>
#include <string>

#include "capture/capture.h"
#include "media/settings_backends.h"
#include "media/settings_collections.h"
#include "media/settings_param_bag.h"
#include "objects/object_slots.h"

namespace {

// The save and the load test the same flag bits, so a section that is left out of flags is neither
// written nor reset nor read, and its settings stay as they are.
constexpr LONG kMisc = zrmmCapture_Settings_MiscControls;
constexpr LONG kAudioDevices = zrmmCapture_Settings_AudioDevices;
constexpr LONG kVideoDevices = zrmmCapture_Settings_VideoDevices;
// What a text that is no capture settings text of a known version gives.
constexpr HRESULT kNotSettingsText = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

// ---- the sub-objects' dispatch members ----

HRESULT DispatchCall(IDispatch* object, const char16_t* name, WORD flags, VARIANT* args, UINT count, VARIANT* result) {
  // A null object is answered with E_POINTER here, so the helpers built on this call can be handed
  // a sub-object or list entry that does not exist.
  if (!object) return E_POINTER;
  DISPID id = 0;
  // GetIDsOfNames takes a non-const name pointer but only reads the text, so casting the literal
  // is harmless.
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // DISPPARAMS expects its arguments last first. The callers here pass at most one, so args goes
  // in as it stands; a call with two would have to fill the array in reverse.
  DISPPARAMS params{args, nullptr, count, 0};
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

// Writes to value only when both the call and the conversion succeed, so a default the caller has
// set survives a failure.
HRESULT GetLong(IDispatch* object, const char16_t* name, LONG* value) {
  CComVariant v;
  HRESULT hr = DispatchCall(object, name, DISPATCH_PROPERTYGET, nullptr, 0, &v);
  // The member may answer with another numeric variant type; converting it makes lVal the valid
  // member to read.
  if (SUCCEEDED(hr)) hr = v.ChangeType(VT_I4);
  if (SUCCEEDED(hr)) *value = v.lVal;
  return hr;
}

// The selected entry of a collection of the sub-objects, counted; none when nothing is selected.
HRESULT SelectedEntry(IDispatch* collection, IDispatch** entry) {
  *entry = nullptr;
  // Starts at -1, the value for no selection. A failed read and an empty selection both end in
  // S_FALSE, which SUCCEEDED accepts, so callers have to compare the result with S_OK before they
  // use the entry.
  LONG selection = -1;
  HRESULT hr = GetLong(collection, u"Selection", &selection);
  if (FAILED(hr) || selection < 0) return S_FALSE;
  CComVariant index(selection), item;
  // Both flags are passed, so the call works whether the collection exposes Item as a method or as
  // a property.
  hr = DispatchCall(collection, u"Item", DISPATCH_METHOD | DISPATCH_PROPERTYGET, &index, 1, &item);
  if (FAILED(hr)) return hr;
  // The variant releases its reference when it leaves scope, so the pointer handed out needs an
  // AddRef of its own. The caller owns that reference.
  if (item.vt != VT_DISPATCH || !item.pdispVal) return S_FALSE;
  *entry = item.pdispVal;
  (*entry)->AddRef();
  return S_OK;
}

// Each outcome other than a name is S_FALSE, including a failed call, so an entry without a
// readable name counts as nothing selected. On S_OK the caller owns the string and has to free it.
HRESULT SelectedName(IDispatch* collection, BSTR* name) {
  *name = nullptr;
  CComPtr<IDispatch> entry;
  if (SelectedEntry(collection, &entry) != S_OK) return S_FALSE;
  CComVariant v;
  HRESULT hr = DispatchCall(entry, u"Name", DISPATCH_PROPERTYGET, nullptr, 0, &v);
  if (FAILED(hr) || v.vt != VT_BSTR) return S_FALSE;
  *name = v.bstrVal;
  // Marking the variant empty passes the string to the caller. Without this the variant's
  // destructor would free the text that name now points to.
  v.vt = VT_EMPTY;
  return S_OK;
}

// A property put has to name its one argument DISPID_PROPERTYPUT. DispatchCall passes no named
// arguments, so the call is built here by hand. The collection is not tested for null; both
// callers do that first.
HRESULT SelectIndex(IDispatch* collection, LONG index) {
  CComVariant v(index);
  DISPID named = DISPID_PROPERTYPUT;
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Selection")};
  HRESULT hr = collection->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS params{&v, &named, 1, 1};
  return collection->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

// Selects the entry whose Name is the text; nothing when none has it.
void SelectByName(IDispatch* collection, const std::u16string& name) {
  if (!collection) return;
  CComVariant text(name.c_str()), index;
  // Find answers with the index of the entry. An error, an answer that is no number and a negative
  // index are all treated as not found, and the present selection stays.
  if (FAILED(DispatchCall(collection, u"Find", DISPATCH_METHOD, &text, 1, &index)) || FAILED(index.ChangeType(VT_I4)) ||
      index.lVal < 0)
    return;
  SelectIndex(collection, index.lVal);
}

// Selects the size entry of that width and height; nothing when none has it.
void SelectSize(IDispatch* sizes, LONG width, LONG height) {
  LONG count = 0;
  if (!sizes || FAILED(GetLong(sizes, u"Count", &count))) return;
  // The first entry that matches wins. An entry that cannot be fetched is passed over, so one bad
  // item does not hide those after it.
  for (LONG i = 0; i < count; ++i) {
    CComVariant index(i), item;
    if (FAILED(DispatchCall(sizes, u"Item", DISPATCH_METHOD | DISPATCH_PROPERTYGET, &index, 1, &item)) ||
        item.vt != VT_DISPATCH)
      continue;
    LONG w = 0, h = 0;
    // A null entry pointer passes the type test above, but GetLong then gives E_POINTER and the
    // entry simply does not match.
    if (SUCCEEDED(GetLong(item.pdispVal, u"Width", &w)) && SUCCEEDED(GetLong(item.pdispVal, u"Height", &h)) &&
        w == width && h == height) {
      // The loop index is the entry's position in this same collection, so it can be put as the
      // selection without another lookup.
      SelectIndex(sizes, i);
      return;
    }
  }
}

// "%d , %d" with whitespace allowed around the comma.
bool ParseSize(const std::u16string& text, LONG* width, LONG* height) {
  // sscanf reads char text, so each character is narrowed. One outside ASCII becomes '?', which no
  // number can contain, rather than being cut down to a byte that might look like a digit.
  std::string narrow;
  for (char16_t c : text) narrow.push_back(c < 128 ? char(c) : '?');
  int w = 0, h = 0;
  // Both numbers are needed, otherwise the outputs stay untouched. "640, 480" and "640,480" both
  // give 640 and 480, because a blank in the format matches any run of whitespace, even none;
  // "640" alone converts one number and is refused.
  if (std::sscanf(narrow.c_str(), "%d , %d", &w, &h) != 2) return false;
  *width = w;
  *height = h;
  return true;
}

// The position in this table is the shared index of the device objects: the save adds it to
// zrmmCapture_Object_TVTuner, the load uses it for deviceBags and the restore order. Moving an
// entry means changing all of these together.
const char16_t* const kDeviceObjectElements[] = {u"TVTUNER", u"TVAUDIO", u"VIDEOCROSSBAR", u"AUDIOCROSSBAR"};

}  // namespace

// Writes the sections in a fixed order. Once hr holds a failure the later writes are skipped, so
// the first error is the one returned, and the text is then left without its closing tag.
HRESULT CzrmmCapture::SaveSettingsXml(CSerialize& s, LONG flags) {
  // The version here has to stay within the one LoadSettingsXml passes to BeginRead, or the object
  // would refuse its own text.
  HRESULT hr = s.WriteStringA("<ZRMMCAPTURE version=\"2\">\r\n");
  if (SUCCEEDED(hr) && (flags & kMisc)) {
    // Stays -1 if the collection gives no selection, and -1 is then what TargetFormat stores.
    LONG selection = -1;
    m_targetFormats->get_Selection(&selection);
    const std::pair<const char16_t*, LONG> ints1[] = {{u"Volume", m_volume}, {u"Balance", m_balance}};
    for (auto [name, value] : ints1)
      if (SUCCEEDED(hr)) hr = s.WriteParamInt(name, value);
    if (SUCCEEDED(hr)) hr = s.WriteParamBool(u"Mute", m_mute);
    if (SUCCEEDED(hr)) hr = s.WriteParamInt(u"VideoWindowSizeMode", m_videoWindowSizeMode);
    if (SUCCEEDED(hr)) hr = s.WriteParamBool(u"CloseCaptioning", m_closeCaptioning);
    if (SUCCEEDED(hr)) hr = s.WriteParamInt(u"DVDecoderResolution", m_dvDecoderResolution);
    if (SUCCEEDED(hr)) hr = s.WriteParamBool(u"ShowDialogPreview", m_showDialogPreview);
    if (SUCCEEDED(hr)) hr = s.WriteParamBool(u"Preview", m_preview);
    if (SUCCEEDED(hr)) hr = s.WriteParamInt(u"PreviewTap", m_previewTap);
    if (SUCCEEDED(hr)) hr = s.WriteParamInt(u"PreviewSource", m_previewSource);
    // The cast is undone on load: a delay of 0xFFFFFFFF becomes -1 here, and DWORD(-1) is
    // 0xFFFFFFFF again. TimeLimit below works the same way.
    if (SUCCEEDED(hr)) hr = s.WriteParamInt(u"FrameDelay", LONG(m_frameDelay));
    if (SUCCEEDED(hr)) hr = s.WriteParamDouble(u"AudioBufferSize", m_audioBufferSize);
    if (SUCCEEDED(hr)) hr = s.WriteParamDouble(u"FrameRate", m_frameRate);
    if (SUCCEEDED(hr)) hr = s.WriteParamBool(u"UseFrameRate", m_useFrameRate);
    if (SUCCEEDED(hr)) hr = s.WriteParamInt(u"TimeLimit", LONG(m_timeLimit));
    if (SUCCEEDED(hr)) hr = s.WriteParamBool(u"UseTimeLimit", m_useTimeLimit);
    if (SUCCEEDED(hr)) hr = s.WriteParamInt(u"InterleaveMode", m_interleaveMode);
    if (SUCCEEDED(hr)) hr = s.WriteParamInt(u"TargetFormat", selection);
  }
  if (SUCCEEDED(hr) && (flags & kAudioDevices)) hr = s.WriteSelectedItem(u"AUDIODEVICE", m_audioDevices);
  if (SUCCEEDED(hr) && (flags & kVideoDevices)) {
    CComBSTR input, subtype;
    // Input, size and subtype are stored by what they are, not by index, so they can be looked up
    // again in a list with another order. With nothing selected the element is left out, and the
    // load then makes no choice of its own.
    if (SelectedName(m_videoInputs, &input) == S_OK) hr = s.WriteParam(u"VideoInput", input);
    CComPtr<IDispatch> size;
    LONG w = 0, h = 0;
    // Width and height must both be readable, otherwise no size is written. An entry of 640 by 480
    // gives the text "640, 480", the form that ParseSize takes apart.
    if (SUCCEEDED(hr) && SelectedEntry(m_videoCaptureSizes, &size) == S_OK && SUCCEEDED(GetLong(size, u"Width", &w)) &&
        SUCCEEDED(GetLong(size, u"Height", &h))) {
      std::string narrow = std::to_string(w) + ", " + std::to_string(h);
      // The text holds only digits, signs, a comma and a blank, all ASCII, so widening it
      // character by character is exact.
      std::u16string text(narrow.begin(), narrow.end());
      hr = s.WriteParam(u"VideoCaptureSize", text.c_str());
    }
    if (SUCCEEDED(hr) && SelectedName(m_videoCaptureSubTypes, &subtype) == S_OK)
      hr = s.WriteParam(u"VideoCaptureSubType", subtype);
    if (SUCCEEDED(hr)) hr = s.WriteSelectedItem(u"VIDEODEVICE", m_videoDevices);
    // Relies on the four object constants from zrmmCapture_Object_TVTuner on being consecutive and
    // in the order of kDeviceObjectElements. A device without one of these objects is normal: its
    // element is left out and the save goes on.
    for (LONG i = 0; i < 4 && SUCCEEDED(hr); ++i) {
      CComPtr<IUnknown> object;
      if (SUCCEEDED(GetSubObject(zrmmCapture_Object_TVTuner + i, &object)) && object)
        hr = s.WriteObjectTag(kDeviceObjectElements[i], nullptr, object);
    }
    // Clears the thread's error info, so a lookup that failed above and was skipped leaves no
    // error text behind for the caller of a successful save.
    SetErrorInfo(0, nullptr);
  }
  if (SUCCEEDED(hr) && (flags & zrmmCapture_Settings_AudioProcessors))
    hr = s.WriteItemList(u"AUDIOPROCESSOR", m_selAudioProcessors);
  if (SUCCEEDED(hr) && (flags & zrmmCapture_Settings_VideoProcessors))
    hr = s.WriteItemList(u"VIDEOPROCESSOR", m_selVideoProcessors);
  if (SUCCEEDED(hr) && (flags & zrmmCapture_Settings_AudioCompressors))
    hr = s.WriteSelectedItem(u"AUDIOCOMPRESSOR", m_audioCompressors);
  if (SUCCEEDED(hr) && (flags & zrmmCapture_Settings_VideoCompressors))
    hr = s.WriteSelectedItem(u"VIDEOCOMPRESSOR", m_videoCompressors);
  if (SUCCEEDED(hr)) hr = s.WriteString(u"</ZRMMCAPTURE>\r\n");
  return hr;
}

// Works in stages: check the root, reset the chosen sections, read tag by tag, rebuild the tuner
// and crossbar filters, then select input, subtype and size. The stages depend on each other,
// since the last two need the device that the reading has selected.
HRESULT CzrmmCapture::LoadSettingsXml(CSerialize& s, LONG flags) {
  // A text without the capture root or of a newer version is refused before anything changes.
  HRESULT hr = s.BeginRead(u"ZRMMCAPTURE", 2);
  if (FAILED(hr)) return hr;
  // A success code other than S_OK also means the text was not accepted, and it has to become an
  // error or the caller would take the load as done.
  if (hr != S_OK) return kNotSettingsText;

  // From here on there is no early return: errors travel in hr to the end, so that LeaveEdit
  // matches this call on each path.
  EnterEdit();
  // The sections to be loaded are emptied or set to defaults first. A setting the text does not
  // mention therefore ends at its default and not at its former value, and the processor chains
  // are replaced, not appended to.
  if (flags & zrmmCapture_Settings_AudioCompressors) m_audioCompressors->SelectItem(nullptr);
  if (flags & zrmmCapture_Settings_VideoCompressors) m_videoCompressors->SelectItem(nullptr);
  if (flags & zrmmCapture_Settings_AudioProcessors) m_selAudioProcessors->RemoveAll();
  if (flags & zrmmCapture_Settings_VideoProcessors) m_selVideoProcessors->RemoveAll();
  if (flags & kMisc) {
    m_audioBufferSize = 0.5;
    m_mute = FALSE;
    m_volume = -600;
    m_frameRate = 15.0;
    m_balance = 0;
    m_videoWindowSizeMode = 0;
    m_closeCaptioning = FALSE;
    m_dvDecoderResolution = 0;
    m_showDialogPreview = TRUE;
    m_preview = FALSE;
    m_previewTap = zrmmCapture_PreviewTap_Processors;
    m_previewSource = zrmmCapture_Preview_Video;
    m_frameDelay = 0;
    m_useFrameRate = TRUE;
    m_timeLimit = 0;
    m_useTimeLimit = FALSE;
    m_interleaveMode = zrmmCapture_Interleave_None_Buffered;
    m_targetFormats->SetSelection(m_targetFormats->FormatAt(0));
  }
  if (flags & kAudioDevices) m_audioDevices->SetSelection(nullptr);
  if (flags & kVideoDevices) m_videoDevices->SetSelection(nullptr);

  // Held back until the whole text is read. The save writes these three before VIDEODEVICE, so
  // when they turn up the device whose lists they refer to is not selected yet.
  std::u16string input, size, subtype;
  bool haveInput = false, haveSize = false, haveSubtype = false;
  std::unique_ptr<CParamBag> deviceBags[4];
  // One turn handles one tag. S_FALSE in r means that no reader has claimed the tag so far, and
  // each reader is tried only in that state. A tag that nobody claims is passed over, so unknown
  // elements, or those of sections not asked for, do not stop the load.
  do {
    HRESULT r = S_FALSE;
    if (flags & kMisc) {
      LONG value = 0;
      BOOL flag = FALSE;
      double number = 0;
      const std::pair<const char16_t*, LONG*> ints[] = {{u"Volume", &m_volume},
                                                        {u"Balance", &m_balance},
                                                        {u"VideoWindowSizeMode", &m_videoWindowSizeMode},
                                                        {u"DVDecoderResolution", &m_dvDecoderResolution},
                                                        {u"PreviewTap", &m_previewTap},
                                                        {u"PreviewSource", &m_previewSource},
                                                        {u"InterleaveMode", &m_interleaveMode}};
      const std::pair<const char16_t*, BOOL*> bools[] = {{u"Mute", &m_mute},
                                                         {u"CloseCaptioning", &m_closeCaptioning},
                                                         {u"ShowDialogPreview", &m_showDialogPreview},
                                                         {u"Preview", &m_preview},
                                                         {u"UseFrameRate", &m_useFrameRate},
                                                         {u"UseTimeLimit", &m_useTimeLimit}};
      // The value goes into a local first, and the field changes only on S_OK. A reader that fails
      // leaves r at S_FALSE, so an unreadable number keeps the default and the load continues.
      for (auto [name, field] : ints)
        if (r == S_FALSE && s.ReadParamInt(name, &value) == S_OK) {
          *field = value;
          r = S_OK;
        }
      for (auto [name, field] : bools)
        if (r == S_FALSE && s.ReadParamBool(name, &flag) == S_OK) {
          *field = flag ? TRUE : FALSE;
          r = S_OK;
        }
      if (r == S_FALSE && s.ReadParamInt(u"FrameDelay", &value) == S_OK) {
        m_frameDelay = DWORD(value);
        r = S_OK;
      } else if (r == S_FALSE && s.ReadParamInt(u"TimeLimit", &value) == S_OK) {
        m_timeLimit = DWORD(value);
        r = S_OK;
      } else if (r == S_FALSE && s.ReadParamDouble(u"AudioBufferSize", &number) == S_OK) {
        m_audioBufferSize = number;
        r = S_OK;
      } else if (r == S_FALSE && s.ReadParamDouble(u"FrameRate", &number) == S_OK) {
        m_frameRate = number;
        r = S_OK;
      } else if (r == S_FALSE && s.ReadParamInt(u"TargetFormat", &value) == S_OK) {
        // Unlike the plain values above, this goes through the collection, and its result becomes
        // r: an index the collection refuses with an error ends the load.
        r = m_targetFormats->put_Selection(value);
      }
    }
    if (r == S_FALSE && (flags & kAudioDevices)) r = s.ReadSelectedItem(u"AUDIODEVICE", m_audioDevices);
    if (r == S_FALSE && (flags & kVideoDevices)) {
      const std::tuple<const char16_t*, std::u16string*, bool*> texts[] = {
          {u"VideoInput", &input, &haveInput},
          {u"VideoCaptureSize", &size, &haveSize},
          {u"VideoCaptureSubType", &subtype, &haveSubtype}};
      for (auto [name, text, have] : texts) {
        LPWSTR value = nullptr;
        if (r == S_FALSE && s.ReadParam(name, &value) == S_OK) {
          // The first occurrence counts. A repeated element is still claimed and its text freed,
          // but it does not replace the stored one.
          if (!*have) {
            *text = value ? value : u"";
            *have = true;
          }
          // The reader's text belongs to this code and is freed whether it was copied or not;
          // CoTaskMemFree accepts null.
          CoTaskMemFree(value);
          r = S_OK;
        }
      }
      if (r == S_FALSE) r = s.ReadSelectedItem(u"VIDEODEVICE", m_videoDevices);
      for (int i = 0; i < 4 && r == S_FALSE; ++i) {
        // Each attempt gets a fresh bag, so nothing from an element that did not match can end up
        // in the one that is kept.
        auto bag = std::make_unique<CParamBag>();
        LPWSTR moniker = nullptr;
        r = s.ReadObjectTag(kDeviceObjectElements[i], &moniker, bag.get());
        // The display name is not needed, because the filter is later made from the class in the
        // bag, but the string still has to be freed.
        CoTaskMemFree(moniker);
        if (r == S_OK && !deviceBags[i]) deviceBags[i] = std::move(bag);
      }
    }
    if (r == S_FALSE && (flags & zrmmCapture_Settings_AudioProcessors))
      r = s.ReadItemList(u"AUDIOPROCESSOR", m_audioProcessors, m_selAudioProcessors, nullptr);
    if (r == S_FALSE && (flags & zrmmCapture_Settings_VideoProcessors))
      r = s.ReadItemList(u"VIDEOPROCESSOR", m_videoProcessors, m_selVideoProcessors, nullptr);
    if (r == S_FALSE && (flags & zrmmCapture_Settings_AudioCompressors))
      r = s.ReadSelectedItem(u"AUDIOCOMPRESSOR", m_audioCompressors);
    if (r == S_FALSE && (flags & zrmmCapture_Settings_VideoCompressors))
      r = s.ReadSelectedItem(u"VIDEOCOMPRESSOR", m_videoCompressors);
    // A real error ends the reading. What earlier tags have set stays set; there is no way back to
    // the state before the load.
    if (FAILED(r)) {
      hr = r;
      break;
    }
    hr = s.NextTag(u"ZRMMCAPTURE");
  } while (hr == S_OK);
  // The loop ends on a success code other than S_OK when the tags run out, and callers should see
  // plain S_OK for that.
  if (SUCCEEDED(hr)) hr = S_OK;

  if (SUCCEEDED(hr)) {
    // Tuner and crossbar states: their filters are made from the stored class and connected to
    // the video device by the device set-up; those left unconnected go again.
    bool any = false;
    // A bag without a class cannot make a filter. If no bag has one, the graph is left alone and
    // the tear-down is avoided.
    for (auto& bag : deviceBags) any = any || (bag && !IsEqualGUID(bag->GetClassID(), GUID_NULL));
    if (any) {
      TeardownGraph();
      CFilterArray restored;
      // Indexes into kDeviceObjectElements: TVTUNER, TVAUDIO, AUDIOCROSSBAR and last
      // VIDEOCROSSBAR, so the two crossbars are added in the reverse of their table order.
      const int order[] = {0, 1, 3, 2};
      for (int i : order) {
        CParamBag* bag = deviceBags[i].get();
        if (!bag || IsEqualGUID(bag->GetClassID(), GUID_NULL)) continue;
        CComPtr<IBaseFilter> filter;
        hr = m_builder->AddFilterByDisplayName(nullptr, kDeviceObjectElements[i], &filter, bag);
        // Ends only the adding. The attach and the clean-up below still run for the filters
        // already added, while hr keeps the error and stops the selections further down.
        if (FAILED(hr)) break;
        restored.Add(filter);
      }
      AttachDeviceObjects();
      // Has to follow AttachDeviceObjects, which makes the connections tested here; before it,
      // each restored filter would look unused and be removed.
      for (IBaseFilter* f : restored)
        if (f && m_builder->IsFilterConnected(f) != S_OK) m_builder->RemoveFilter(f);
        else if (f) m_builder->RetuneTvTuner(m_videoCaptureFilter);
    }
  }
  if (SUCCEEDED(hr)) {
    // None of these selections can fail the load: a name or size that the present device does not
    // offer leaves the selection as it is.
    if (haveInput) SelectByName(m_videoInputs, input);
    if (haveSubtype) SelectByName(m_videoCaptureSubTypes, subtype);
    LONG width = 0, height = 0;
    if (haveSize && ParseSize(size, &width, &height)) SelectSize(m_videoCaptureSizes, width, height);
  }
  LeaveEdit();
  return hr;
}
