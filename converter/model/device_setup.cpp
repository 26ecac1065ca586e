// The device set-up of a standard job: encoder presets written into the selected encoders, and
// the frame-rate, de-interlace and resize processors appended to the converter for a device.
#include "model/standard_job.h"

#include <functional>

#include "core/exception.h"
#include "engine/converter.h"
#include "engine/encoder_wrappers.h"
#include "engine/video_processors.h"
#include "model/processing_options.h"
#include "model/source_info.h"
#include "model/target_meta_options.h"

namespace qv_device_setup {

// RunAsDevice searches this text for "iPod" to name the iPad or iPhone instead, so the word must
// keep this exact spelling.
const char kIPodText[] = "Failed to configure settings for iPod format.";
const char kIPadText[] = "Failed to configure settings for iPad format.";
const char kPSPText[] = "Failed to configure settings for PSP format.";
const char kZENText[] = "Failed to configure settings for ZEN format.";
const char kZuneText[] = "Failed to configure settings for Zune format.";
const char kWP7Text[] = "Failed to configure settings for WP7 format.";
const char kSmartPhoneText[] = "Failed to configure settings for SmartPhone format.";
const char kDeInterlaceText[] = "Failed to configure settings for De interlace.";
const char kResizeText[] = "Failed to configure sizing settings.";

// Runs a step; whatever it throws becomes the step's own text. A format set-up names the encoder
// that had no interface.
void RunDeviceStep(LPCSTR text, bool formatStep, const std::function<void()>& step) {
  // Callers see only CZRException from here. The exceptions thrown inside the handlers leave the
  // function directly; the catch-all below does not catch them again.
  try {
    step();
  } catch (const CZRNoInterfaceException& e) {
    // With the message "X" the iPod text becomes: Failed to configure settings for iPod format.
    // Failed to instantiate "X" object(s). An empty message, or a step that is not a format
    // set-up, gives the plain text.
    if (formatStep && *e.GetMessage()) {
      CString detailed;
      detailed.Format("%s Failed to instantiate \"%s\" object(s).", text, e.GetMessage());
      throw CZRException(detailed);
    }
    throw CZRException(text);
  } catch (...) {
    throw CZRException(text);
  }
}

// The iPod step under another device's name: "iPod" in its text becomes the name.
void RunAsDevice(LPCSTR name, const std::function<void()>& ipodStep) {
  // Catching CZRException is enough because RunDeviceStep, inside the iPod step, has already
  // turned every failure into one. Replace changes all occurrences, including one inside a quoted
  // object name.
  try {
    ipodStep();
  } catch (const CZRException& e) {
    CString text = e.GetMessage();
    text.Replace("iPod", name);
    throw CZRException(text);
  }
}

// Keeps 0 to 3 and turns anything else into 1, so both -1 and 7 give 1.
INT32 PresetQuality(INT32 quality) { return quality >= 0 && quality <= 3 ? quality : 1; }

// Makes an encoder wrapper tied to the converter's current choice. The host is set first, because
// Rebind is not given the converter itself. The returned reference keeps the wrapper alive while
// settings are written.
template <class Wrapper>
SmartPtr<Wrapper> BoundEncoder(CQVCONVConverter* converter) {
  SmartPtr<Wrapper> wrapper = new Wrapper;
  wrapper->SetHost(converter);
  wrapper->Rebind();
  return wrapper;
}

// Frame-rate step: off, or Reset, enabled, the rate, mode flag off.
struct FrameRateChoice {
  bool on;
  // Ignored when on is false.
  double rate;
};

}  // namespace qv_device_setup

using namespace qv_device_setup;

// ---- format set-ups ----

namespace qv_device_setup {

// What a format set-up writes: the preset for the selected video encoder, the AAC record.
struct FormatPresets {
  // Either preset may be null, which makes the function empty; that encoder is then left as it is
  // even when it is selected.
  std::function<void(CQVCONVConverterCompressorH264&, INT32, CSize)> h264;
  std::function<void(CQVCONVConverterCompressorMPEG4&, INT32, CSize)> mpeg4;
  // Null leaves the audio encoder alone. Otherwise it points to a record of the caller, which must
  // live until ApplyFormatPresets returns.
  const CQVCONVAACSettings* aac;
};

void ApplyFormatPresets(CQVCONVStandardJob& job, CQVCONVConverter* converter, const FormatPresets& presets) {
  // The encoders are recognised by the monikers the converter has selected at this moment, so the
  // compressors must be chosen before a format set-up runs. A moniker that matches no preset is
  // skipped without an error.
  const CString video = converter->GetVideoCompressor();
  const CString audio = converter->GetAudioCompressor();
  SmartPtr<CQVCONVSourceInfo> source = job.GetSourceInfo();
  SmartPtr<CQVCONVTargetFormat> format = job.GetTargetFormat();
  if (source->HasVideo()) {
    const CSize size = source->GetVideoDisplaySize();
    // A lambda, so the meta options are fetched only once a video encoder has matched.
    auto meta = [&] { return format->GetMetaOptions(); };
    if (presets.h264 && video == g_strH264EncoderMoniker) {
      SmartPtr<CQVCONVConverterCompressorH264> encoder = BoundEncoder<CQVCONVConverterCompressorH264>(converter);
      // The preset gets the output frame derived from the source's display size, not the source
      // size itself.
      presets.h264(*encoder, PresetQuality(meta()->GetQuality()), meta()->GetFrameSize(size.cx, size.cy));
    } else if (presets.mpeg4 && video == g_strMPEG4EncoderMoniker) {
      SmartPtr<CQVCONVConverterCompressorMPEG4> encoder = BoundEncoder<CQVCONVConverterCompressorMPEG4>(converter);
      presets.mpeg4(*encoder, PresetQuality(meta()->GetQuality()), meta()->GetFrameSize(size.cx, size.cy));
    }
  }
  if (presets.aac && source->HasAudio() && audio == g_szAACEncoderMoniker)
    BoundEncoder<CQVCONVConverterCompressorAAC>(converter)->ApplyCodecSettings(*presets.aac);
}

// Returned by value, so each set-up can change its own copy without affecting the others.
CQVCONVAACSettings AppleAAC() { return CQVCONVAACSettings(); }

}  // namespace qv_device_setup

void CQVCONVStandardJob::SetUpIPodFormat(CQVCONVConverter* converter) {
  RunDeviceStep(kIPodText, true, [&] {
    // Lives in the step's own scope because the presets hold its address; ApplyFormatPresets uses
    // it before returning.
    const CQVCONVAACSettings aac = AppleAAC();
    ApplyFormatPresets(*this, converter,
                       {[](auto& e, INT32 q, CSize s) { e.ApplyIPodSettings(q, s.cx, s.cy); },
                        [](auto& e, INT32 q, CSize s) { e.ApplyIPodSettings(q, s.cx, s.cy); }, &aac});
  });
}

void CQVCONVStandardJob::SetUpIPadFormat(CQVCONVConverter* converter) {
  RunDeviceStep(kIPadText, true, [&] {
    const CQVCONVAACSettings aac = AppleAAC();
    ApplyFormatPresets(*this, converter,
                       {[](auto& e, INT32 q, CSize s) { e.ApplyIPadSettings(q, s.cx, s.cy); },
                        [](auto& e, INT32 q, CSize s) { e.ApplyIPadSettings(q, s.cx, s.cy); }, &aac});
  });
}

// Uses the iPod presets unchanged; only the name in a failure text differs.
void CQVCONVStandardJob::SetUpIPhoneFormat(CQVCONVConverter* converter) {
  RunAsDevice("iPhone", [&] { SetUpIPodFormat(converter); });
}

void CQVCONVStandardJob::SetUpPSPFormat(CQVCONVConverter* converter) {
  RunDeviceStep(kPSPText, true, [&] {
    CQVCONVAACSettings aac = AppleAAC();
    // The audio rate follows the video encoder: 48000 with H.264, 24000 with anything else. This
    // choice reads the target format, while ApplyFormatPresets goes by what the converter has
    // selected, so the two should agree.
    aac.SampleRate = m_targetFormat->GetVideoCompressor() == g_strH264EncoderMoniker ? 48000 : 24000;
    ApplyFormatPresets(*this, converter,
                       {[](auto& e, INT32 q, CSize s) { e.ApplyPSPSettings(q, s.cx, s.cy); },
                        [](auto& e, INT32 q, CSize) { e.ApplyPSPSettings(q); }, &aac});
  });
}

void CQVCONVStandardJob::SetUpZENFormat(CQVCONVConverter* converter) {
  RunDeviceStep(kZENText, true, [&] {
    // Only the MPEG-4 preset is given, so H.264 video and the audio encoder keep their settings.
    ApplyFormatPresets(*this, converter, {nullptr, [](auto& e, INT32 q, CSize) { e.ApplyZENSettings(q); }, nullptr});
  });
}

void CQVCONVStandardJob::SetUpSmartPhoneFormat(CQVCONVConverter* converter) {
  RunDeviceStep(kSmartPhoneText, true, [&] {
    CQVCONVAACSettings aac = AppleAAC();
    // Only these two fields differ from the default record; the rest are written as they stand.
    aac.BitRate = 64;
    aac.SampleRate = 16000;
    ApplyFormatPresets(*this, converter,
                       {nullptr, [](auto& e, INT32 q, CSize) { e.ApplySmartPhoneSettings(q); }, &aac});
  });
}

void CQVCONVStandardJob::SetUp3GPFormat(CQVCONVConverter* converter) {
  RunDeviceStep(kSmartPhoneText, true, [&] {
    // Does its own matching instead of calling ApplyFormatPresets, whose record has no place for
    // H.263 or AMR.
    const CString video = converter->GetVideoCompressor();
    const CString audio = converter->GetAudioCompressor();
    if (m_sourceInfo->HasVideo() && video == g_szH263EncoderMoniker) {
      CQVCONVH263Settings h263;
      const INT32 quality = m_targetFormat->GetMetaOptions()->GetQuality();
      // Quality 2 gives 54000 and 3 gives 44000. Every other value, including 0, 1 and those out
      // of range, gives 64000, so PresetQuality is not needed here.
      h263.BitRate = quality == 2 ? 54000 : quality == 3 ? 44000 : 64000;
      BoundEncoder<CQVCONVConverterCompressorH263>(converter)->ApplyCodecSettings(h263);
    }
    if (m_sourceInfo->HasAudio() && audio == g_szAMREncoderMoniker)
      BoundEncoder<CQVCONVConverterCompressorAMR>(converter)->ApplyCodecSettings(CQVCONVAMRSettings());
  });
}

// ---- frame-rate steps ----

namespace qv_device_setup {

// Appends the frame-rate processor and sets it by the rule, which sees the source rate.
void ApplyFrameRate(CQVCONVConverter* converter, const std::function<FrameRateChoice(double)>& rule) {
  // The processor goes in before the decision, because the rule needs the rate read through the
  // attached wrapper.
  const int index = converter->InsertVideoProcessor(QVCONV_FRAMERATE_MONIKER, true);
  SmartPtr<CQVCONVConverterFilterFrameRateCtrl> wrapper = new CQVCONVConverterFilterFrameRateCtrl;
  wrapper->Attach(converter->GetSelectedVideoProcessor(index));
  // The rule runs exactly once, which matters because the Zune and Windows Phone 7 rules also
  // store the rate they choose.
  const FrameRateChoice choice = rule(wrapper->GetFrameRate());
  if (choice.on) {
    // Reset comes before the other calls so that the values written here are the last ones set.
    wrapper->Reset();
    wrapper->SetEnabled(true);
    wrapper->SetFrameRate(choice.rate);
    wrapper->SetModeFlag(false);
  } else {
    // The processor stays in the converter, only switched off, so later steps still find it in its
    // place.
    wrapper->SetEnabled(false);
  }
}

FrameRateChoice Off() { return {false, 0.0}; }
FrameRateChoice Rate(double r) { return {true, r}; }

// Zune and Windows Phone 7: the recorded rate starts at 29.97 and follows the rate set.
FrameRateChoice RecordedRateRule(double fps, double& recorded) {
  // Slow rates are raised and fast ones capped: 15 becomes 24, 24.5 becomes 25 and 30 becomes
  // 29.97. A rate above 25 and up to 29.97, such as 27, passes through unchanged.
  FrameRateChoice choice = Off();
  if (fps <= 24.0)
    choice = Rate(24.0);
  else if (fps <= 25.0)
    choice = Rate(25.0);
  else if (fps > 29.97)
    choice = Rate(29.97);
  // Left untouched when the step is off, so the caller must give it a starting value first.
  if (choice.on) recorded = choice.rate;
  return choice;
}

}  // namespace qv_device_setup

void CQVCONVStandardJob::SetUpIPodFrameRate(CQVCONVConverter* converter) {
  RunDeviceStep(kIPodText, false, [&] {
    // Returns before ApplyFrameRate, so a source without video gets no processor at all.
    if (!m_sourceInfo->HasVideo()) return;
    ApplyFrameRate(converter, [&](double fps) {
      // Lowers the rate only at quality 3: a source of 25 goes to 15, while one of exactly 23.976
      // is left alone.
      if (fps > 23.976 && m_targetFormat->GetMetaOptions()->GetQuality() == 3) return Rate(15.0);
      return Off();
    });
  });
}

void CQVCONVStandardJob::SetUpIPadFrameRate(CQVCONVConverter* converter) {
  RunAsDevice("iPad", [&] { SetUpIPodFrameRate(converter); });
}

void CQVCONVStandardJob::SetUpIPhoneFrameRate(CQVCONVConverter* converter) {
  RunAsDevice("iPhone", [&] { SetUpIPodFrameRate(converter); });
}

void CQVCONVStandardJob::SetUpPSPFrameRate(CQVCONVConverter* converter) {
  RunDeviceStep(kPSPText, false, [&] {
    const INT32 quality = m_targetFormat->GetMetaOptions()->GetQuality();
    ApplyFrameRate(converter, [&](double fps) {
      // Quality 1 moves the source to the next step up, with 29.97 as the ceiling: 10 becomes
      // 14.985, 20 becomes 23.976, 25 becomes 29.97 and 30 comes down to 29.97. Exactly 23.976
      // also goes to 29.97, since the test is a strict "less than".
      if (quality == 1) {
        if (fps < 14.985) return Rate(14.985);
        if (fps < 23.976) return Rate(23.976);
        if (fps == 29.97) return Off();
        return Rate(29.97);
      }
      // Every other quality forces 14.985, raising a source of 10 and lowering one of 25.
      if (fps == 14.985) return Off();
      return Rate(14.985);
    });
  });
}

void CQVCONVStandardJob::SetUpZENFrameRate(CQVCONVConverter* converter) {
  RunDeviceStep(kZENText, false, [&] {
    if (!m_sourceInfo->HasVideo()) return;
    // Only a ceiling: 30 comes down to 29.97, and slower sources keep their rate.
    ApplyFrameRate(converter, [](double fps) { return fps > 29.97 ? Rate(29.97) : Off(); });
  });
}

void CQVCONVStandardJob::SetUpZuneFrameRate(CQVCONVConverter* converter) {
  RunDeviceStep(kZuneText, false, [&] {
    // Set before the video check, so the member has a defined value for a source without video too
    // and keeps nothing from an earlier run.
    m_dZuneFrameRate = 29.97;
    if (!m_sourceInfo->HasVideo()) return;
    ApplyFrameRate(converter, [&](double fps) { return RecordedRateRule(fps, m_dZuneFrameRate); });
  });
}

void CQVCONVStandardJob::SetUpWP7FrameRate(CQVCONVConverter* converter) {
  RunDeviceStep(kWP7Text, false, [&] {
    // As for Zune, the default is stored first; the rule overwrites it only when it sets a rate.
    m_dWP7FrameRate = 29.97;
    if (!m_sourceInfo->HasVideo()) return;
    ApplyFrameRate(converter, [&](double fps) { return RecordedRateRule(fps, m_dWP7FrameRate); });
  });
}

void CQVCONVStandardJob::SetUpSmartPhoneFrameRate(CQVCONVConverter* converter) {
  RunDeviceStep(kSmartPhoneText, false, [&] {
    if (!m_sourceInfo->HasVideo()) return;
    ApplyFrameRate(converter, [](double fps) { return fps > 29.97 ? Rate(29.97) : Off(); });
  });
}

void CQVCONVStandardJob::SetUpSmartPhoneLargeFrameRate(CQVCONVConverter* converter) {
  RunDeviceStep(kSmartPhoneText, false, [&] {
    if (!m_sourceInfo->HasVideo()) return;
    const CSize size = m_sourceInfo->GetVideoDisplaySize();
    const CSize out = m_targetFormat->GetMetaOptions()->GetFrameSize(size.cx, size.cy);
    // The ceiling depends on the height of the output, not of the source: an output 144 high may
    // run at 29.97, one 240 high only at 14.985.
    const double cap = out.cy <= 144 ? 29.97 : 14.985;
    ApplyFrameRate(converter, [cap](double fps) { return fps > cap ? Rate(cap) : Off(); });
  });
}

void CQVCONVStandardJob::SetUp3GPFrameRate(CQVCONVConverter* converter) {
  RunDeviceStep(kSmartPhoneText, false, [&] {
    if (!m_sourceInfo->HasVideo()) return;
    ApplyFrameRate(converter, [](double fps) { return fps > 14.985 ? Rate(14.985) : Off(); });
  });
}

// ---- de-interlace steps ----

namespace qv_device_setup {

void ApplyDeviceDeInterlace(CQVCONVStandardJob& job, CQVCONVConverter* converter) {
  SmartPtr<CQVCONVSourceInfo> source = job.GetSourceInfo();
  if (!source->HasVideo()) return;
  const CSize size = source->GetVideoDisplaySize();
  const CSize out = job.GetTargetFormat()->GetMetaOptions()->GetFrameSize(size.cx, size.cy);
  // Nothing is inserted when the picture shrinks to half its height or less: 480 to 240 returns
  // here, while 480 to 272 goes on, as 480 is below 544.
  if (size.cy >= 2 * out.cy) return;
  const int index = converter->InsertVideoProcessor(QVCONV_DEINTERLACE_MONIKER, true);
  SmartPtr<CQVCONVConverterFilterDeInterlace> wrapper = new CQVCONVConverterFilterDeInterlace;
  wrapper->Attach(converter->GetSelectedVideoProcessor(index));
  // Unlike the frame-rate step, a processor inserted here is always switched on.
  wrapper->Reset();
  wrapper->ApplyDeInterlace(true);
}

}  // namespace qv_device_setup

void CQVCONVStandardJob::SetUpIPodDeInterlace(CQVCONVConverter* converter) {
  RunDeviceStep(kIPodText, false, [&] { ApplyDeviceDeInterlace(*this, converter); });
}

void CQVCONVStandardJob::SetUpIPadDeInterlace(CQVCONVConverter* converter) {
  RunAsDevice("iPad", [&] { SetUpIPodDeInterlace(converter); });
}

void CQVCONVStandardJob::SetUpIPhoneDeInterlace(CQVCONVConverter* converter) {
  RunAsDevice("iPhone", [&] { SetUpIPodDeInterlace(converter); });
}

// This step and those for ZEN, Zune and Windows Phone 7 share one rule and differ only in their
// failure text.
void CQVCONVStandardJob::SetUpPSPDeInterlace(CQVCONVConverter* converter) {
  RunDeviceStep(kPSPText, false, [&] { ApplyDeviceDeInterlace(*this, converter); });
}

void CQVCONVStandardJob::SetUpZENDeInterlace(CQVCONVConverter* converter) {
  RunDeviceStep(kZENText, false, [&] { ApplyDeviceDeInterlace(*this, converter); });
}

void CQVCONVStandardJob::SetUpZuneDeInterlace(CQVCONVConverter* converter) {
  RunDeviceStep(kZuneText, false, [&] { ApplyDeviceDeInterlace(*this, converter); });
}

void CQVCONVStandardJob::SetUpWP7DeInterlace(CQVCONVConverter* converter) {
  RunDeviceStep(kWP7Text, false, [&] { ApplyDeviceDeInterlace(*this, converter); });
}

// The same rule without a device: even here a picture reduced to half its height or less gets no
// de-interlacing.
void CQVCONVStandardJob::SetUpDeInterlace(CQVCONVConverter* converter) {
  RunDeviceStep(kDeInterlaceText, false, [&] { ApplyDeviceDeInterlace(*this, converter); });
}

// ---- resize ----

void CQVCONVStandardJob::SetUpResize(CQVCONVConverter* converter) {
  RunDeviceStep(kResizeText, false, [&] {
    if (!m_sourceInfo->HasVideo()) return;
    SmartPtr<CQVCONVConverterFilterResize> wrapper = new CQVCONVConverterFilterResize;
    const int index = converter->InsertVideoProcessor(QVCONV_RESIZE_MONIKER, true);
    wrapper->Attach(converter->GetSelectedVideoProcessor(index));
    INT32 w = 0, h = 0;
    // Read from the newly attached processor before this step changes anything; these are the
    // sizes the result is compared with.
    wrapper->GetOutputSize(w, h);
    // The frame is chosen by the picture's shape as shown: pixels that are not square widen it.
    const CSize stored = m_sourceInfo->GetVideoSize(), shown = m_sourceInfo->GetVideoDisplaySize();
    // Scales the width by the source's pixel shape. A source stored 720 wide and shown 1024 wide
    // turns a width of 720 into 1024, and one of 704 into 1001 after rounding. The test for a
    // stored width above 0 keeps MulDiv from dividing by zero.
    const INT32 shownW = stored.cx > 0 && shown.cx != stored.cx ? MulDiv(w, shown.cx, stored.cx) : w;
    const CSize out = m_targetFormat->GetMetaOptions()->GetFrameSize(shownW, h);
    // Equal sizes alone are not enough to switch the resize off. If the pixels are not square,
    // shownW differs from w and the processor stays on even when the chosen frame equals the
    // current size.
    if (out.cx == w && out.cy == h && shownW == w)
      wrapper->SetEnabled(false);
    else
      wrapper->ApplySize(true, out.cx, out.cy, 0, true, GetResizeQuality());
  });
}
