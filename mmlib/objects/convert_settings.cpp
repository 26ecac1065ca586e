// The conversion object's settings text: <ZRMMCONVERT version="2"> with the target format, stream
// options, processor chains and selected compressors.
#include "media/settings_backends.h"
#include "media/settings_collections.h"
#include "objects/convert.h"
#include "objects/media_object_helpers.h"

namespace {

// Covers three values that are written, reset and read as one group: interleave mode, allowed
// streams and target format.
constexpr LONG kMisc = zrmmConvert_Settings_MiscControls;
// Looked at only by the two stream methods; the file methods pass it along in Flags without acting
// on it.
constexpr LONG kRewind = zrmmConvert_Settings_Rewind;

}  // namespace

// Each step runs only if the one before succeeded, so the first failure skips the rest, including
// the closing tag, and is returned. With no part flags set, just the opening and closing tags are
// written.
HRESULT CzrmmConvert::WriteSettings(CSerialize& s, LONG flags) {
  HRESULT hr = s.WriteStringA("<ZRMMCONVERT version=\"2\">\r\n");
  if (SUCCEEDED(hr) && (flags & kMisc)) {
    // The result of get_Selection is not checked, so -1 is what gets written if the call leaves
    // the variable alone.
    LONG selection = -1;
    m_targetFormats->get_Selection(&selection);
    hr = s.WriteParamInt(u"InterleaveMode", m_interleaveMode);
    if (SUCCEEDED(hr)) hr = s.WriteParamInt(u"AllowedStreams", m_allowedStreams);
    if (SUCCEEDED(hr)) hr = s.WriteParamInt(u"TargetFormat", selection);
  }
  // The parts are independent bits: flags of 17 (1 + 16) write the audio processor list and the
  // selected audio compressor and nothing else.
  if (SUCCEEDED(hr) && (flags & zrmmConvert_Settings_AudioProcessors))
    hr = s.WriteItemList(u"AUDIOPROCESSOR", m_selAudioProcessors);
  if (SUCCEEDED(hr) && (flags & zrmmConvert_Settings_VideoProcessors))
    hr = s.WriteItemList(u"VIDEOPROCESSOR", m_selVideoProcessors);
  if (SUCCEEDED(hr) && (flags & zrmmConvert_Settings_AudioCompressors))
    hr = s.WriteSelectedItem(u"AUDIOCOMPRESSOR", m_audioCompressors);
  if (SUCCEEDED(hr) && (flags & zrmmConvert_Settings_VideoCompressors))
    hr = s.WriteSelectedItem(u"VIDEOCOMPRESSOR", m_videoCompressors);
  if (SUCCEEDED(hr)) hr = s.WriteString(u"</ZRMMCONVERT>\r\n");
  return hr;
}

// Resets only the parts named in flags; the others keep their values. ReadSettings runs it before
// parsing, so a requested part that the text lacks ends at its default and not at its previous
// value.
HRESULT CzrmmConvert::SettingsFlagsResets(LONG flags) {
  if (flags & zrmmConvert_Settings_AudioCompressors) m_audioCompressors->SelectItem(nullptr);
  if (flags & zrmmConvert_Settings_VideoCompressors) m_videoCompressors->SelectItem(nullptr);
  if (flags & zrmmConvert_Settings_AudioProcessors) m_selAudioProcessors->RemoveAll();
  if (flags & zrmmConvert_Settings_VideoProcessors) m_selVideoProcessors->RemoveAll();
  if (flags & kMisc) {
    m_interleaveMode = zrmmConvert_Interleave_None_Buffered;
    // -1 has all bits set, so it includes each of the stream bits 1 to 32.
    m_allowedStreams = -1;
    m_targetFormats->SetSelection(m_targetFormats->FormatAt(0));
  }
  return S_OK;
}

HRESULT CzrmmConvert::ReadSettings(CSerialize& s, LONG flags) {
  // The depth counter lets loads nest: only the outermost one takes the graph down here and builds
  // it again at the end.
  if (++m_settingsLoadDepth == 1) UnbuildGraph(nullptr);
  SettingsFlagsResets(flags);
  HRESULT hr = s.BeginRead(u"ZRMMCONVERT", 2);
  if (hr == S_OK) {
    do {
      // S_FALSE stands for "tag not taken yet". The readers are tried in turn until one returns
      // something else; a tag that none takes is passed over by NextTag.
      HRESULT r = S_FALSE;
      if (flags & kMisc) {
        LONG value = 0;
        if (s.ReadParamInt(u"InterleaveMode", &value) == S_OK) {
          m_interleaveMode = value;
          r = S_OK;
        } else if (s.ReadParamInt(u"AllowedStreams", &value) == S_OK) {
          m_allowedStreams = value;
          r = S_OK;
        } else if (s.ReadParamInt(u"TargetFormat", &value) == S_OK) {
          r = m_targetFormats->put_Selection(value);
        }
      }
      if (r == S_FALSE && (flags & zrmmConvert_Settings_AudioProcessors))
        r = s.ReadItemList(u"AUDIOPROCESSOR", m_audioProcessors, m_selAudioProcessors, nullptr);
      if (r == S_FALSE && (flags & zrmmConvert_Settings_VideoProcessors))
        r = s.ReadItemList(u"VIDEOPROCESSOR", m_videoProcessors, m_selVideoProcessors, nullptr);
      if (r == S_FALSE && (flags & zrmmConvert_Settings_AudioCompressors))
        r = s.ReadSelectedItem(u"AUDIOCOMPRESSOR", m_audioCompressors);
      if (r == S_FALSE && (flags & zrmmConvert_Settings_VideoCompressors))
        r = s.ReadSelectedItem(u"VIDEOCOMPRESSOR", m_videoCompressors);
      // A failing reader ends the load at once. What earlier tags have set stays in place.
      if (FAILED(r)) {
        hr = r;
        break;
      }
      hr = s.NextTag(u"ZRMMCONVERT");
    } while (hr == S_OK);
    // The loop also ends on success codes other than S_OK, which callers see as plain success.
    if (SUCCEEDED(hr)) hr = S_OK;
  } else if (hr == S_FALSE) {
    hr = S_OK;  // no version, or a newer one: nothing is read
  }
  // Reached on failure too, so the counter stays balanced and the graph is built again whatever
  // was read.
  if (--m_settingsLoadDepth == 0) BuildGraph(nullptr);
  return hr;
}

STDMETHODIMP CzrmmConvert::SaveSettingsToStream(IUnknown* pStream, LONG Flags) {
  HRESULT hr = zrmm::WithSettingsStream(pStream, (Flags & kRewind) != 0,
                                        [&](CSerialize& s) { return WriteSettings(s, Flags); });
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmConvert::SaveSettingsToFile(BSTR FileName, LONG Flags) {
  // The second argument is true for saving and false in LoadSettingsFromFile.
  HRESULT hr = zrmm::WithSettingsFile(FileName, true, [&](CSerialize& s) { return WriteSettings(s, Flags); });
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmConvert::LoadSettingsFromStream(IUnknown* pStream, LONG Flags) {
  HRESULT hr = zrmm::WithSettingsStream(pStream, (Flags & kRewind) != 0,
                                        [&](CSerialize& s) { return ReadSettings(s, Flags); });
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmConvert::LoadSettingsFromFile(BSTR FileName, LONG Flags) {
  HRESULT hr = zrmm::WithSettingsFile(FileName, false, [&](CSerialize& s) { return ReadSettings(s, Flags); });
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmConvert::CanSaveObjectSettings(LONG Flags, VARIANT_BOOL* pCan) {
  if (!pCan) return E_POINTER;
  // Starts as true, so flags that name no list or compressor give VARIANT_TRUE. After the first
  // part that can't be saved, the && skips the remaining checks. The misc values are plain
  // integers and need no check.
  bool can = true;
  if (Flags & zrmmConvert_Settings_AudioProcessors) can = can && CanSaveAllItems(m_selAudioProcessors) == S_OK;
  if (Flags & zrmmConvert_Settings_VideoProcessors) can = can && CanSaveAllItems(m_selVideoProcessors) == S_OK;
  if (Flags & zrmmConvert_Settings_AudioCompressors) can = can && CanSaveSelectedItem(m_audioCompressors) == S_OK;
  if (Flags & zrmmConvert_Settings_VideoCompressors) can = can && CanSaveSelectedItem(m_videoCompressors) == S_OK;
  *pCan = can ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
