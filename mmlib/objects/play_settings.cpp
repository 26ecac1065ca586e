// The playback object's settings text: <ZRMMPLAY version="2"> with the transport and presentation
// values, the selected renderers and the processor chains.
#include "media/settings_backends.h"
#include "media/settings_collections.h"
#include "objects/media_object_helpers.h"
#include "objects/play.h"

namespace {

constexpr LONG kMisc = zrmmPlay_Settings_MiscControls;
// Lies above the bits of zrmmPlay_Settings_All, so asking for all settings does not rewind the
// stream; callers must add it.
constexpr LONG kRewind = zrmmPlay_Settings_Rewind;

}  // namespace

// Each step runs only while hr is a success, so the first failure ends the writing and is
// returned, with the text so far already written. Only the groups named in flags are written; the
// root element is written even for flags 0.
HRESULT CzrmmPlay::WriteSettings(CSerialize& s, LONG flags) {
  // The version must stay in step with the 2 that ReadSettings passes to BeginRead.
  HRESULT hr = s.WriteStringA("<ZRMMPLAY version=\"2\">\r\n");
  if (SUCCEEDED(hr) && (flags & kMisc)) {
    // These names are the keys ReadSettings looks for. Renaming one on one side only makes the
    // value load as its default without an error.
    hr = s.WriteParamBool(u"AutoStart", m_autoStart);
    if (SUCCEEDED(hr)) hr = s.WriteParamBool(u"AutoRewind", m_autoRewind);
    if (SUCCEEDED(hr)) hr = s.WriteParamInt(u"PlayCount", m_playCount);
    if (SUCCEEDED(hr)) hr = s.WriteParamInt(u"VideoWindowSizeMode", m_sizeMode);
    if (SUCCEEDED(hr)) hr = s.WriteParamBool(u"CloseCaptioning", m_closeCaptioning);
    if (SUCCEEDED(hr)) hr = s.WriteParamInt(u"StillTap", m_stillTapPosition);
    if (SUCCEEDED(hr)) hr = s.WriteParamInt(u"AllowedStreams", m_allowedStreams);
    if (SUCCEEDED(hr)) hr = s.WriteParamInt(u"Volume", m_volume);
    if (SUCCEEDED(hr)) hr = s.WriteParamInt(u"Balance", m_balance);
    if (SUCCEEDED(hr)) hr = s.WriteParamBool(u"Mute", m_mute);
    if (SUCCEEDED(hr)) hr = s.WriteParamInt(u"DVDecoderResolution", m_dvResolution);
  }
  // Renderers are saved as the one selected item, processors below as whole lists. The video
  // device and compressor bits have no section here.
  if (SUCCEEDED(hr) && (flags & zrmmPlay_Settings_AudioDevices))
    hr = s.WriteSelectedItem(u"AUDIORENDERER", m_audioRenderers);
  if (SUCCEEDED(hr) && (flags & zrmmPlay_Settings_MidiDevices))
    hr = s.WriteSelectedItem(u"MIDIRENDERER", m_midiRenderers);
  if (SUCCEEDED(hr) && (flags & zrmmPlay_Settings_AudioProcessors))
    hr = s.WriteItemList(u"AUDIOPROCESSOR", m_selAudioProcessors);
  if (SUCCEEDED(hr) && (flags & zrmmPlay_Settings_VideoProcessors))
    hr = s.WriteItemList(u"VIDEOPROCESSOR", m_selVideoProcessors);
  if (SUCCEEDED(hr)) hr = s.WriteString(u"</ZRMMPLAY>\r\n");
  return hr;
}

HRESULT CzrmmPlay::ReadSettings(CSerialize& s, LONG flags) {
  // Only the outermost load takes the graph down, before any value changes; a nested one finds the
  // depth above 1 and leaves the graph alone.
  if (++m_settingsLoadDepth == 1) UnbuildGraph(nullptr, true);
  // The requested groups are reset first, so whatever the text does not mention ends at its
  // default instead of keeping its old value. Groups not in flags stay untouched.
  if (flags & zrmmPlay_Settings_AudioDevices) m_audioRenderers->SetSelection(nullptr);
  if (flags & zrmmPlay_Settings_MidiDevices) m_midiRenderers->SetSelection(nullptr);
  if (flags & zrmmPlay_Settings_AudioProcessors) m_selAudioProcessors->RemoveAll();
  if (flags & zrmmPlay_Settings_VideoProcessors) m_selVideoProcessors->RemoveAll();
  if (flags & kMisc) {
    m_autoStart = TRUE;
    m_autoRewind = TRUE;
    m_playCount = 1;
    m_sizeMode = zrmmFit;
    m_closeCaptioning = TRUE;
    m_stillTapPosition = zrmmPlay_StillTap_Processors;
    // -1 has all bits set and so allows every zrmmPlay_Stream kind.
    m_allowedStreams = -1;
    m_volume = -600;
    m_balance = 0;
    m_mute = FALSE;
    m_dvResolution = 0;
  }
  // A value outside the range its property setter takes is refused; the others still load.
  struct IntParam {
    const char16_t* name;
    LONG* field;
    // Both bounds are inclusive. A Volume of 100 lies above 0 and leaves the -600 set above;
    // entries spanning the whole LONG range accept any value.
    LONG low, high;
  };
  const IntParam ints[] = {
      {u"PlayCount", &m_playCount, LONG(0x80000000), 0x7FFFFFFF},
      {u"VideoWindowSizeMode", &m_sizeMode, zrmmFit, zrmmDouble},
      {u"StillTap", &m_stillTapPosition, zrmmPlay_StillTap_None, zrmmPlay_StillTap_Processors},
      {u"AllowedStreams", &m_allowedStreams, LONG(0x80000000), 0x7FFFFFFF},
      {u"Volume", &m_volume, -10000, 0},
      {u"Balance", &m_balance, -10000, 10000},
      {u"DVDecoderResolution", &m_dvResolution, LONG(0x80000000), 0x7FFFFFFF},
  };
  struct BoolParam {
    const char16_t* name;
    BOOL* field;
  };
  const BoolParam bools[] = {{u"AutoStart", &m_autoStart},
                             {u"AutoRewind", &m_autoRewind},
                             {u"CloseCaptioning", &m_closeCaptioning},
                             {u"Mute", &m_mute}};
  HRESULT hr = s.BeginRead(u"ZRMMPLAY", 2);
  if (hr == S_OK) {
    do {
      // S_FALSE stands for a tag nobody has taken yet. The readers are tried in turn until one
      // answers otherwise; a tag none of them knows is passed over by NextTag.
      HRESULT r = S_FALSE;
      if (flags & kMisc) {
        for (const BoolParam& p : bools) {
          BOOL value = FALSE;
          if (r == S_FALSE && (r = s.ReadParamBool(p.name, &value)) == S_OK) *p.field = value != 0;
        }
        for (const IntParam& p : ints) {
          LONG value = 0;
          // A value out of range still leaves r at S_OK, so its tag counts as taken and no later
          // reader tries it.
          if (r == S_FALSE && (r = s.ReadParamInt(p.name, &value)) == S_OK && value >= p.low && value <= p.high)
            *p.field = value;
        }
      }
      if (r == S_FALSE && (flags & zrmmPlay_Settings_AudioDevices))
        r = s.ReadSelectedItem(u"AUDIORENDERER", m_audioRenderers);
      if (r == S_FALSE && (flags & zrmmPlay_Settings_MidiDevices))
        r = s.ReadSelectedItem(u"MIDIRENDERER", m_midiRenderers);
      if (r == S_FALSE && (flags & zrmmPlay_Settings_AudioProcessors))
        r = s.ReadItemList(u"AUDIOPROCESSOR", m_audioProcessors, m_selAudioProcessors, nullptr);
      if (r == S_FALSE && (flags & zrmmPlay_Settings_VideoProcessors))
        r = s.ReadItemList(u"VIDEOPROCESSOR", m_videoProcessors, m_selVideoProcessors, nullptr);
      // A failure ends the loop, but what was loaded before it stays in effect.
      if (FAILED(r)) {
        hr = r;
        break;
      }
      hr = s.NextTag(u"ZRMMPLAY");
    } while (hr == S_OK);
    // The loop also ends on a success code other than S_OK when no tag is left; callers see that
    // as plain success.
    if (SUCCEEDED(hr)) hr = S_OK;
  } else if (hr == S_FALSE) {
    hr = S_OK;  // no root, no version, or a newer one: nothing is read
  }
  // Reached on every path, failures included. An early return above would leave the depth raised,
  // and later loads would neither take the graph down nor render it again.
  if (--m_settingsLoadDepth == 0) RenderFileStreams(true);
  return hr;
}

STDMETHODIMP CzrmmPlay::SaveSettingsToStream(IUnknown* TargetStream, LONG Flags) {
  AwaitBuild();
  // The rewind bit is used up here; WriteSettings gets the same Flags and does not look at it.
  HRESULT hr = zrmm::WithSettingsStream(TargetStream, (Flags & kRewind) != 0,
                                        [&](CSerialize& s) { return WriteSettings(s, Flags); });
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmPlay::SaveSettingsToFile(BSTR TargetFile, LONG Flags) {
  AwaitBuild();
  // The true opens the file for writing; LoadSettingsFromFile passes false. The rewind bit has no
  // effect for files.
  HRESULT hr = zrmm::WithSettingsFile(TargetFile, true, [&](CSerialize& s) { return WriteSettings(s, Flags); });
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmPlay::LoadSettingsFromStream(IUnknown* SourceStream, LONG Flags) {
  AwaitBuild();
  HRESULT hr = zrmm::WithSettingsStream(SourceStream, (Flags & kRewind) != 0,
                                        [&](CSerialize& s) { return ReadSettings(s, Flags); });
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmPlay::LoadSettingsFromFile(BSTR SourceFile, LONG Flags) {
  AwaitBuild();
  HRESULT hr = zrmm::WithSettingsFile(SourceFile, false, [&](CSerialize& s) { return ReadSettings(s, Flags); });
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmPlay::CanSaveObjectSettings(LONG Flags, VARIANT_BOOL* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  // Only the groups named in Flags are asked, and any answer but S_OK counts as no. Flags without
  // these four bits give true, since the remaining settings are plain numbers and switches.
  bool can = true;
  if (Flags & zrmmPlay_Settings_AudioDevices) can = can && CanSaveSelectedItem(m_audioRenderers) == S_OK;
  if (Flags & zrmmPlay_Settings_MidiDevices) can = can && CanSaveSelectedItem(m_midiRenderers) == S_OK;
  if (Flags & zrmmPlay_Settings_AudioProcessors) can = can && CanSaveAllItems(m_selAudioProcessors) == S_OK;
  if (Flags & zrmmPlay_Settings_VideoProcessors) can = can && CanSaveAllItems(m_selVideoProcessors) == S_OK;
  *pVal = can ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
