// Device kinds by friendly name and output pins, and the dialog captions.
#include "capture/capture_device_kinds.h"

#include "graph/graph_builder.h"

// Adjacent literals are joined by the compiler, so these macros are shared pieces of display
// names: the first opens a name, the other two close one.
#define ZR_LEGACY_FILTERS u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\"
#define ZR_VBI_CODECS u"{07dad660-22f1-11d1-a9f4-00c04fbbde8f}\\{562370a8-f8dd-11d2-bc64-00a0c95ec22e}&global"
#define ZR_ENCODERS u"#{19689bf6-c384-48fd-ad51-90e58c79f70b}\\{03688831-8667-4c61-b5d6-4a361f025d2d}"

const char16_t kCaptureSplitterInterleaved[] = ZR_LEGACY_FILTERS u"{E1F8F7BD-7DDD-470F-BB66-4A9CFCEEB4B3}";
const char16_t kCaptureSplitterStream[] = ZR_LEGACY_FILTERS u"{23D1F3A5-6B65-417C-A6AA-CE9F89D211F5}";
const char16_t kCaptureEncoderCardDecoder[] = ZR_LEGACY_FILTERS u"{89B7EC37-C81D-492C-90FF-07AA6DC95B7F}";
const char16_t kCapturePreviewDecoder[] = ZR_LEGACY_FILTERS u"{32EDFAC2-2540-11D6-919F-00A0CCA0F7C6}";
const char16_t kCaptureColorSpaceConverter[] = ZR_LEGACY_FILTERS u"{1643E180-90F5-11CE-97D5-00AA0055595A}";
const char16_t kCaptureVbiCodec[] = u"@device:pnp:\\\\?\\root#system#0000#" ZR_VBI_CODECS;
const char16_t kCaptureVbiCodecFallback[] = u"@device:pnp:\\\\.\\0000000000000000#" ZR_VBI_CODECS;
const char16_t* const kCaptureHardwareEncoders[2] = {
    u"@device:pnp:\\\\?\\pci#ven_4444&dev_0016&subsys_e8070070&rev_01#4&309bb36a&0&4070" ZR_ENCODERS,
    u"@device:pnp:\\\\?\\pci#ven_14f1&dev_5b7a&subsys_74440070&rev_00#4&326fffef&0&08f0" ZR_ENCODERS,
};
const char16_t* const kCaptureEncoderNames[2] = {u"Hauppauge WinTV PVR PCI II Encoder",
                                                 u"Hauppauge WinTV 418 Encoder"};
const char16_t kCaptureTransportInformationFilter[] =
    u"@device:sw:{A2E3074F-6C3D-11D3-B653-00C04F79498E}\\BDA MPEG2 Transport Information Filter";

#undef ZR_ENCODERS
#undef ZR_VBI_CODECS
#undef ZR_LEGACY_FILTERS

namespace {

// The name begins with the prefix, without regard to case.
bool BeginsWith(LPCWSTR name, const char16_t* prefix) {
  // Folds A to Z alone; other characters, accented letters included, must match exactly.
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
  // A name shorter than the prefix fails at its terminator, so reading stops there. An empty name
  // fails for each prefix used below.
  for (; *prefix; ++name, ++prefix)
    if (!*name || lower(*name) != lower(*prefix)) return false;
  return true;
}

struct DialogCaption {
  LONG dialog;
  const char16_t* caption;
};
// Looked up by the dialog number and not by position, so gaps such as 19 and 20 are allowed and
// give null.
constexpr DialogCaption kDialogCaptions[] = {
    {4, u"Video Capture Filter"}, {5, u"Audio Capture Filter"}, {6, u"Video Capture Pin"},
    {7, u"Audio Capture Pin"},    {8, u"Video Preview Pin"},    {9, u"Audio Preview Pin"},
    {10, u"TV Tuner"},            {11, u"TV Audio"},            {12, u"Video Crossbar"},
    {13, u"Audio Crossbar"},      {14, u"Video Compressor"},    {15, u"Audio Compressor"},
    {16, u"Capture"},             {17, u"TV"},                  {18, u"Preview"},
    {21, u"Target Format"},       {22, u"Video Renderer"},      {23, u"Audio Renderer"},
    {24, u"Video Decompressor"},  {25, u"Audio Decompressor"},  {26, u"Splitter"},
};

}  // namespace

// The first test that matches decides, so the order of the tests is part of the result.
LONG ClassifyCaptureDevice(CGraphBuilder* builder, IBaseFilter* device, LPCWSTR name, bool bda,
                           const GUID* capturePinCategory) {
  if (!device) return CaptureDeviceKind_None;
  // The receiver category outranks the name: a BDA device is a receiver even if its name begins
  // with one of the prefixes below.
  if (bda) return CaptureDeviceKind_BdaReceiver;
  // With an empty name the prefix tests all fail and the device ends as Generic.
  if (!name) name = u"";
  // Without a builder no pin can be confirmed, so the kinds that depend on a pin are not chosen.
  auto hasPin = [&](const GUID* category, const GUID& type) {
    return builder && builder->HasOutputPin(device, category, &type) == S_OK;
  };
  // Must come before the shorter prefix below, which these names also begin with. A USB model
  // without a stream pin is Generic here, not TVCard.
  if (BeginsWith(name, u"Hauppauge WinTV PVR USB"))
    return hasPin(capturePinCategory, MEDIATYPE_Stream) ? CaptureDeviceKind_TVCardUsbStream
                                                         : CaptureDeviceKind_Generic;
  // Tried from the stream pin down: a card with both a stream pin and a decoder pin is
  // TVCardStream, and one with none of the four pins is a plain TVCard.
  if (BeginsWith(name, u"Hauppauge WinTV")) {
    if (hasPin(capturePinCategory, MEDIATYPE_Stream)) return CaptureDeviceKind_TVCardStream;
    if (hasPin(&kCaptureDecoderPinCategory, MEDIATYPE_Video)) return CaptureDeviceKind_EncoderCard;
    if (builder && builder->HasPinNamed(device, u"656") == S_OK) return CaptureDeviceKind_Pin656;
    return hasPin(&kCaptureEncoderPinCategory, MEDIATYPE_Video) ? CaptureDeviceKind_EncoderPin
                                                                 : CaptureDeviceKind_TVCard;
  }
  if (BeginsWith(name, u"Compro VideoMate Live Source")) return CaptureDeviceKind_InterleavedSource;
  if (BeginsWith(name, u"Cirrus Logic USB-DVR2 Source")) return CaptureDeviceKind_UsbDvrSource;
  // The name alone is not enough; without the video pin of its category the device falls through
  // to Generic.
  if (BeginsWith(name, u"Dazzle DVC") && hasPin(&kCaptureDvcPinCategory, MEDIATYPE_Video))
    return CaptureDeviceKind_DvcSource;
  return CaptureDeviceKind_Generic;
}

const char16_t* GetCaptureDialogCaption(LONG dialog) {
  for (const DialogCaption& row : kDialogCaptions)
    if (row.dialog == dialog) return row.caption;
  return nullptr;
}
