// The FFmpeg-backed system filters in the runtime's class table (with their merits and pins for
// the filter mapper), and the byte-stream check bytes and file extensions.
#include <dshow.h>
#include <streams.h>
#include <zr_sysfilters.h>

#include <mutex>
#include <string>
#include <vector>

#include "dshow_internal.h"
#include "dshow_server.h"
#include "ff_decoders.h"
#include "ff_filesource.h"
#include "ff_renderers.h"
#include "ff_splitter.h"

namespace zrff {
namespace {

using zrdshow::CreateObject;
using zrdshow::SystemClass;
using zrdshow::SystemFilterPins;

// Compressed subtypes the decoders register for (FOURCCs and wave tags; with the documented
// GUIDs of the MPEG family).
const DWORD kVideoFourccs[] = {
    0x34363248 /*H264*/, 0x31435641 /*AVC1*/, 0x34363268 /*h264*/, 0x31637661 /*avc1*/, 0x34363258 /*X264*/,
    0x5634504D /*MP4V*/, 0x7634706D /*mp4v*/, 0x44495658 /*XVID*/, 0x64697678 /*xvid*/, 0x58564944 /*DIVX*/,
    0x78766964 /*divx*/, 0x30355844 /*DX50*/, 0x34504D46 /*FMP4*/, 0x3334504D /*MP43*/, 0x3234504D /*MP42*/,
    0x3447504D /*MPG4*/, 0x47504A4D /*MJPG*/, 0x33363248 /*H263*/, 0x31564C46 /*FLV1*/, 0x31564D57 /*WMV1*/,
    0x32564D57 /*WMV2*/, 0x33564D57 /*WMV3*/, 0x31435657 /*WVC1*/, 0x43564548 /*HEVC*/, 0x30395056 /*VP90*/,
    0x64737664 /*dvsd*/, 0x3247504D /*MPG2*/};
// Wave tags and FOURCCs fill the same field of one common GUID pattern, so Decoders() turns both
// lists into subtypes with FOURCCMap.
const DWORD kAudioTags[] = {0x0055, 0x0050, 0x00FF, 0x1600, 0x1601, 0x1610, 0x2000, 0x0160, 0x0161, 0x0001,
                            0x0003, 0x0006, 0x0007, 0x0002, 0x0011, 0x0031, 0x20434141 /*AAC */};
// These GUIDs do not follow the FOURCC pattern and so are listed whole.
const GUID* const kVideoGuids[] = {&MEDIASUBTYPE_MPEG2_VIDEO, &MEDIASUBTYPE_MPEG1Payload,
                                   &MEDIASUBTYPE_MPEG1Packet, &MEDIASUBTYPE_MPEG1Video};
const GUID* const kAudioGuids[] = {&MEDIASUBTYPE_MPEG1Audio, &MEDIASUBTYPE_MPEG2_AUDIO, &MEDIASUBTYPE_DOLBY_AC3,
                                   &MEDIASUBTYPE_DVD_LPCM_AUDIO};
// The audio of DVD packs.
const GUID* const kDvdPackAudioGuids[] = {&MEDIASUBTYPE_DOLBY_AC3, &MEDIASUBTYPE_DTS, &MEDIASUBTYPE_DVD_LPCM_AUDIO,
                                          &MEDIASUBTYPE_MPEG2_AUDIO, &MEDIASUBTYPE_MPEG1Audio};

// ---- byte streams: check bytes, extensions ----

struct StreamKind {
  const GUID* subtype;
  // A set is an offset, a byte count, a mask and a value, the last two in hex; an empty mask
  // compares every bit. Sets joined in one string must all match: the first AVI string wants
  // 52494646 at byte 0 and also 41564920 at byte 8. Unused slots are null and end the loops that
  // read them.
  const char16_t* checks[3];  // "offset,cb,mask,val" sets; any one matching selects the subtype
  const char16_t* extensions[8];
};

// RegisterStreams and SplitterPins both read this table, so a new row reaches the registry and the
// splitter's input pin together. Masks tell close relatives apart: after 000001BA, a fifth byte of
// 44 gives 40 under C0 and matches the program stream, while 21 gives 20 under F0 and matches the
// MPEG-1 system stream.
const StreamKind kStreams[] = {
    {&MEDIASUBTYPE_Avi, {u"0,4,,52494646,8,4,,41564920"}, {u".avi", u".divx"}},
    {&MEDIASUBTYPE_WAVE, {u"0,4,,52494646,8,4,,57415645"}, {u".wav"}},
    {&MEDIASUBTYPE_Asf, {u"0,8,,3026B2758E66CF11"}, {u".asf", u".wmv", u".wma"}},
    {&MEDIASUBTYPE_MPEG2_PROGRAM, {u"0,5,FFFFFFFFC0,000001BA40"}, {u".vob", u".m2p", u".mpeg", u".mpg"}},
    {&MEDIASUBTYPE_MPEG1System, {u"0,5,FFFFFFFFF0,000001BA20"}, {u".mpe", u".m1v"}},
    {&MEDIASUBTYPE_MPEG2_TRANSPORT, {u"0,1,,47,188,1,,47"}, {u".ts", u".m2ts", u".mts"}},
    {&MEDIASUBTYPE_ZrMP4Stream, {u"4,4,,66747970"}, {u".mp4", u".m4v", u".m4a", u".3gp", u".3g2"}},
    {&MEDIASUBTYPE_QTMovie, {u"4,4,,6D6F6F76", u"4,4,,6D646174", u"4,8,,6674797071742020"}, {u".mov", u".qt"}},
    {&MEDIASUBTYPE_ZrFLVStream, {u"0,3,,464C56"}, {u".flv"}},
    {&MEDIASUBTYPE_ZrOggStream, {u"0,4,,4F676753"}, {u".ogg", u".oga"}},
    {&MEDIASUBTYPE_MPEG1Audio, {u"0,3,,494433", u"0,2,FFE0,FFE0"}, {u".mp3", u".mp2", u".mpa"}},
    // A DIF sequence's header block; an MPEG sequence header; an H.264 access unit delimiter or
    // sequence parameter set after a four-byte start code.
    {&MEDIASUBTYPE_ZrDVStream, {u"0,4,FFFFFF7F,1F07003F"}, {u".dv", u".dif"}},
    {&MEDIASUBTYPE_ZrMPEGVideoStream, {u"0,4,,000001B3"}, {u".m2v", u".mpv"}},
    {&MEDIASUBTYPE_ZrH264Stream, {u"0,5,FFFFFFFF9F,0000000109", u"0,5,FFFFFFFF9F,0000000107"}, {u".264", u".h264"}},
};

// Writes or removes two sets of keys: one per subtype with its check bytes, and one per file
// extension. Writing stops at the first error and leaves the keys made so far; removal ignores the
// results, so a key that is already gone does no harm.
HRESULT RegisterStreams(BOOL reg) {
  std::u16string stream = zrdshow::GuidText(MEDIATYPE_Stream);
  std::u16string source = zrdshow::GuidText(CLSID_AsyncReader);
  for (const StreamKind& k : kStreams) {
    std::u16string sub = zrdshow::GuidText(*k.subtype);
    std::u16string key = u"Media Type\\" + stream + u"\\" + sub;
    if (!reg) {
      // The whole key goes, with anything else that was stored under it.
      RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    } else {
      zrdshow::RegKey rk;
      LONG err = rk.Create(HKEY_CLASSES_ROOT, key);
      if (err != ERROR_SUCCESS) return zrdshow::RegResult(err);
      // The value names are the indexes "0", "1" and "2"; the QuickTime row, with three strings,
      // uses them all.
      for (int i = 0; i < 3 && k.checks[i]; ++i) {
        std::string n = std::to_string(i);
        // Digits are plain ASCII, so widening the string one char at a time gives correct UTF-16.
        err = rk.WriteString(std::u16string(n.begin(), n.end()).c_str(), k.checks[i]);
        if (err != ERROR_SUCCESS) return zrdshow::RegResult(err);
      }
      // Each kind names the same file reader, which supplies the bytes; the subtype is what leads
      // on to the splitter, whose input pin lists it.
      err = rk.WriteString(u"Source Filter", source);
      if (err != ERROR_SUCCESS) return zrdshow::RegResult(err);
    }
    for (int i = 0; i < 8 && k.extensions[i]; ++i) {
      std::u16string ext = std::u16string(u"Media Type\\Extensions\\") + k.extensions[i];
      if (!reg) {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, ext.c_str());
        continue;
      }
      zrdshow::RegKey ek;
      LONG err = ek.Create(HKEY_CLASSES_ROOT, ext);
      // Each write runs only if the one before succeeded, so err keeps the first failure and one
      // test at the end is enough.
      if (err == ERROR_SUCCESS) err = ek.WriteString(u"Source Filter", source);
      if (err == ERROR_SUCCESS) err = ek.WriteString(u"Media Type", stream);
      if (err == ERROR_SUCCESS) err = ek.WriteString(u"Subtype", sub);
      if (err != ERROR_SUCCESS) return zrdshow::RegResult(err);
    }
  }
  return S_OK;
}

// ---- the filters and their pins ----

SystemFilterPins SourcePins() {
  // No input, a byte-stream output.
  static const REGPINTYPES kStreamAny = {&MEDIATYPE_Stream, &GUID_NULL};
  // Static because the returned structure carries only a pointer to the pins, which must outlive
  // this call.
  static const REGFILTERPINS2 kPins[] = {{REG_PINFLAG_B_OUTPUT, 1, 1, &kStreamAny, 0, nullptr, &GUID_NULL}};
  return {kPins, 1};
}

SystemFilterPins SplitterPins() {
  // The byte streams it reads in, any audio or video out.
  static REGPINTYPES in[sizeof kStreams / sizeof kStreams[0]];
  static const REGPINTYPES kOut[] = {{&MEDIATYPE_Video, &GUID_NULL}, {&MEDIATYPE_Audio, &GUID_NULL}};
  static REGFILTERPINS2 pins[2];
  static std::once_flag once;
  // Filled on the first call and only once; a second thread arriving meanwhile waits, so it cannot
  // see half-filled tables.
  std::call_once(once, [] {
    // One input type per table row; the array is sized from kStreams and grows with it.
    for (size_t i = 0; i < sizeof kStreams / sizeof kStreams[0]; ++i) in[i] = {&MEDIATYPE_Stream, kStreams[i].subtype};
    pins[0] = {0, 1, UINT(sizeof kStreams / sizeof kStreams[0]), in, 0, nullptr, &GUID_NULL};
    // The flags say that the output may be absent or appear several times, since the number of
    // streams depends on the file.
    pins[1] = {REG_PINFLAG_B_OUTPUT | REG_PINFLAG_B_ZERO | REG_PINFLAG_B_MANY, 1, 2, kOut, 0, nullptr, &GUID_NULL};
  });
  return {pins, 2};
}

// Decoders: their compressed subtypes in, uncompressed out.
struct DecoderTypes {
  // The REGPINTYPES entries point into these GUID vectors, and the pins below point into the
  // entries. Growing a vector after that would leave dangling pointers.
  std::vector<GUID> videoSubs, audioSubs;
  std::vector<REGPINTYPES> videoIn, audioIn;
  REGFILTERPINS2 videoPins[2], audioPins[2];
};

const DecoderTypes& Decoders() {
  static const REGPINTYPES kVideoOut[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_I420}, {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},
                                          {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
  static const REGPINTYPES kAudioOut[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
  // Built by the first caller and never deleted, so the pointers handed out with the pins stay
  // valid until the process ends. Initialization of a local static is thread-safe.
  static const DecoderTypes* types = [] {
    DecoderTypes* t = new DecoderTypes;
    for (DWORD f : kVideoFourccs) t->videoSubs.push_back(FOURCCMap(f));
    for (const GUID* g : kVideoGuids) t->videoSubs.push_back(*g);
    for (DWORD tag : kAudioTags) t->audioSubs.push_back(FOURCCMap(tag));
    for (const GUID* g : kAudioGuids) t->audioSubs.push_back(*g);
    // This must come after both subtype lists are complete: it stores the addresses of their
    // elements, and a later push_back could move them.
    for (const GUID& g : t->videoSubs) t->videoIn.push_back({&MEDIATYPE_Video, &g});
    for (const GUID& g : t->audioSubs) t->audioIn.push_back({&MEDIATYPE_Audio, &g});
    // Each of these subtypes is listed under two major types, so the five add ten entries to the
    // 21 made from the tags and GUIDs above.
    for (const GUID* g : kDvdPackAudioGuids) {
      t->audioIn.push_back({&MEDIATYPE_DVD_ENCRYPTED_PACK, g});
      t->audioIn.push_back({&MEDIATYPE_MPEG2_PES, g});
    }
    // data() and size() are read only now, after the last push_back, for the same reason.
    t->videoPins[0] = {0, 1, UINT(t->videoIn.size()), t->videoIn.data(), 0, nullptr, &GUID_NULL};
    // The count of 4 has to agree with the length of kVideoOut.
    t->videoPins[1] = {REG_PINFLAG_B_OUTPUT, 1, 4, kVideoOut, 0, nullptr, &GUID_NULL};
    t->audioPins[0] = {0, 1, UINT(t->audioIn.size()), t->audioIn.data(), 0, nullptr, &GUID_NULL};
    t->audioPins[1] = {REG_PINFLAG_B_OUTPUT, 1, 1, kAudioOut, 0, nullptr, &GUID_NULL};
    return t;
  }();
  return *types;
}

SystemFilterPins VideoDecoderPins() { return {Decoders().videoPins, 2}; }
SystemFilterPins AudioDecoderPins() { return {Decoders().audioPins, 2}; }

SystemFilterPins NullRendererPins() {
  // Null GUIDs stand for any major type and any subtype in a registration.
  static const REGPINTYPES kAny = {&GUID_NULL, &GUID_NULL};
  static const REGFILTERPINS2 kPins[] = {{REG_PINFLAG_B_RENDERER, 1, 1, &kAny, 0, nullptr, &GUID_NULL}};
  return {kPins, 1};
}

// These objects are constructed during static initialization. The pin functions are passed
// uncalled, so the tables behind them need not exist yet.
const SystemClass g_asyncReader(CLSID_AsyncReader, u"File Source (Async)", CreateObject<FileSource::CreateInstance>,
                                MERIT_UNLIKELY, SourcePins);
const SystemClass g_splitter(CLSID_ZrFFmpegSplitter, u"ZR FFmpeg Splitter", CreateObject<Splitter::CreateInstance>,
                             ZR_FFMPEG_SPLITTER_MERIT, SplitterPins);
const SystemClass g_videoDecoder(CLSID_ZrFFmpegVideoDecoder, u"ZR FFmpeg Video Decoder",
                                 CreateObject<VideoDecoder::CreateInstance>, ZR_FFMPEG_DECODER_MERIT, VideoDecoderPins);
const SystemClass g_audioDecoder(CLSID_ZrFFmpegAudioDecoder, u"ZR FFmpeg Audio Decoder",
                                 CreateObject<AudioDecoder::CreateInstance>, ZR_FFMPEG_DECODER_MERIT, AudioDecoderPins);
// Never picked by intelligent connect: made by class when wanted.
const SystemClass g_nullRenderer(CLSID_NullRenderer, u"Null Renderer", CreateObject<NullRenderer::CreateInstance>,
                                 MERIT_DO_NOT_USE, NullRendererPins);
const SystemClass g_sampleGrabber(CLSID_SampleGrabber, u"SampleGrabber", CreateObject<SampleGrabber::CreateInstance>,
                                  MERIT_DO_NOT_USE, zrdshow::AnyInAnyOutPins);

// Written and removed with the filters' registration.
const zrdshow::SystemRegistration g_streams(RegisterStreams);

}  // namespace
}  // namespace zrff
