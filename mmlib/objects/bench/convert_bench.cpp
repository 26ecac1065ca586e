// Conversion speed through the library's conversion object: a clip to H.264 + AAC in MP4 (the
// ISO target format) with the encoders' settings of run.sh, or to H.263 + AMR in 3GP (the ISO
// target format with those compressors at their defaults, <bit rate> the H.263's; "3gp-video"
// leaves the sound out), or to the MPEG-2 program stream with the compressors it recommends at
// their defaults ("mpeg2"), optionally resized by the resize processor selected by its moniker
// (bicubic, as ffmpeg's scale filter), timed from StartConvert to the Complete notification,
// through the object's public interfaces only: the decoders take their default threads,
// <threads> is the H.264 encoder's setting (0: its default). Usage:
//   mmobjects_convert_bench register <module folder>
//   mmobjects_convert_bench <clip> <out> <threads> <bit rate> [<width>x<height> | -]
//                           [mp4 | 3gp | 3gp-video | wmv | mpeg2]
// The first registers the modules (as an installation does, once); the second converts with
// them registered and prints the seconds on stdout.
#include <streams.h>
#include <zr_sysfilters.h>

#include <atlbase.h>

#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "objects/convert_interfaces.h"
#include "objects/wm_profiles.h"
#include "zm_encoders.h"
#include "zmvproc.h"

namespace {

constexpr UINT kNotify = WM_APP + 1;
int g_end = -1;  // the notification code that ended the conversion

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kNotify && (wParam == zrmmConvert_Notify_Complete || wParam == zrmmConvert_Notify_ErrorAbort ||
                         wParam == zrmmConvert_Notify_UserAbort))
    g_end = int(wParam);
  return msg == kNotify ? 0 : DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool Check(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::fprintf(stderr, "%s failed: 0x%08x\n", what, unsigned(hr));
  return false;
}

bool Select(IzrmmCompressors* list, const char16_t* moniker) {
  LONG index = -1;
  return SUCCEEDED(list->Find(CComBSTR(moniker), &index)) && index >= 0 && SUCCEEDED(list->put_Selection(index));
}

// Adds the resize processor to the conversion's video chain, as a client picks it by moniker,
// and sets it to scale to width x height with the bicubic method.
bool Resize(IzrmmConvert* convert, LONG width, LONG height) {
  CComPtr<IzrmmProcessors> all, chain;
  CComPtr<IzrmmProcessor> item;
  LONG index = -1;
  if (!Check(convert->get_VideoProcessors(&all), "processors") ||
      !Check(all->Find(CComBSTR(u"@device:sw:{E526D606-22E7-494C-B81E-AC0A94BFE603}\\{E2B7DCA5-38C5-11D5-91F6-00104BDB8FF9}"),
                       &index), "resize processor") ||
      index < 0 || !Check(all->Item(index, &item), "resize item") ||
      !Check(convert->get_SelectedVideoProcessors(&chain), "selected processors") ||
      !Check(chain->Add(item, -1), "add resize"))
    return false;
  CComPtr<IUnknown> filter;
  if (!Check(convert->GetSubObject(zrmmConvert_Object_SelVideoProcessor, &filter), "resize filter")) return false;
  CComQIPtr<IZMVResize> resize(filter);
  return resize && Check(resize->put_Enabled(VARIANT_TRUE), "enable resize") &&
         Check(resize->put_OutputWidth(width), "width") && Check(resize->put_OutputHeight(height), "height") &&
         Check(resize->put_ResizeMode(4), "bicubic");
}

// Sets `name`="value" on every element that has the attribute in a profile's text.
void SetAttribute(std::string& text, const std::string& name, const std::string& value) {
  const std::string key = " " + name + "=\"";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    size_t begin = at + key.size(), end = text.find('"', begin);
    if (end == std::string::npos) return;
    text.replace(begin, end - begin, value);
  }
}

// The WMV target format with its system profile, its picture made width x height and its video
// stream's bit rate `bitRate` (the sound as the profile has it).
bool WmvProfile(IzrmmConvert* convert, LONG width, LONG height, LONG bitRate) {
  CComPtr<IzrmmWMProfileManager> manager;
  CComPtr<IDispatch> current;
  if (!Check(manager.CoCreateInstance(CLSID_zrmmWMProfileManager), "profile manager") ||
      !Check(convert->get_WMProfile(&current), "profile") || !current) {
    std::fprintf(stderr, "no profile\n");
    return false;
  }
  CComQIPtr<IzrmmWMProfile> profile(current);
  CComBSTR text;
  if (!profile || !Check(manager->SaveProfile(profile, &text), "profile text")) return false;
  std::u16string wide(text.m_str ? text.m_str : u"");
  std::string t(wide.begin(), wide.end());
  const std::string w = std::to_string(width), h = std::to_string(height);
  SetAttribute(t, "biwidth", w);
  SetAttribute(t, "biheight", h);
  SetAttribute(t, "right", w);
  SetAttribute(t, "bottom", h);
  SetAttribute(t, "bisizeimage", "0");
  // The video stream's rate: the stream whose media type has a picture.
  size_t video = t.find("biwidth");
  size_t config = video == std::string::npos ? std::string::npos : t.rfind("<streamconfig", video);
  if (config == std::string::npos) {
    std::fprintf(stderr, "no video stream in the profile\n");
    return false;
  }
  std::string head = t.substr(config, t.find('>', config) - config);
  SetAttribute(head, "bitrate", std::to_string(bitRate));
  std::string vih = t.substr(t.find("<videoinfoheader", config));
  vih = vih.substr(0, vih.find('>'));
  std::string newVih = vih;
  SetAttribute(newVih, "dwbitrate", std::to_string(bitRate));
  t.replace(config, t.find('>', config) - config, head);
  t.replace(t.find(vih), vih.size(), newVih);
  if (std::getenv("ZR_BENCH_PROFILE")) std::fprintf(stderr, "%s\n", t.c_str());
  std::u16string back(t.begin(), t.end());
  CComPtr<IzrmmWMProfile> made;
  if (!Check(manager->LoadProfileByData(CComBSTR(back.c_str()), &made), "load profile")) return false;
  CComQIPtr<IDispatch> disp(made);
  return disp && Check(convert->put_WMProfile(disp), "put profile");
}

// Sets the target, converts, prints the seconds from the start to Complete and tears down.
int Run(CComPtr<IzrmmConvert>& convert, const std::u16string& target, HWND window, const DWORD (&cookies)[2]) {
  // Each setting rebuilds the graph: the target is set once.
  CComBSTR current;
  convert->get_TargetFile(&current);
  if ((!current.m_str || target != current.m_str) &&
      !Check(convert->put_TargetFile(CComBSTR(target.c_str())), "target"))
    return 1;
  auto start = std::chrono::steady_clock::now();
  if (!Check(convert->StartConvert(), "start")) return 1;
  MSG msg;
  while (g_end < 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (g_end != zrmmConvert_Notify_Complete) {
    std::fprintf(stderr, "conversion ended with notification %d\n", g_end);
    return 1;
  }
  std::printf("%.3f\n", seconds);
  convert.Release();
  DestroyWindow(window);
  for (DWORD c : cookies) CoRevokeClassObject(c);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // "register <module folder>": the installation step, once before the timed runs: the library's
  // and the outside modules' classes into the registry in force.
  if (argc == 3 && std::string(argv[1]) == "register") {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (!Check(RegisterSystemFilters(TRUE), "system filters")) return 1;
    for (const char* m :
         {"libZRMM17.so", "ZMMux.so", "ZMH264Enc.so", "ZMAACEnc.so", "ZMVProc.so", "ZMH263Enc.so", "ZMAMREnc.so",
          "ZMMPG2Enc.so", "ZMMPAEnc.so"}) {
      HMODULE h = LoadLibraryA((std::string(argv[2]) + "/" + m).c_str());
      auto reg = h ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer")) : nullptr;
      if (!reg || !Check(reg(), m)) return 1;
    }
    return 0;
  }
  if (argc < 5) {
    std::fprintf(stderr, "usage: mmobjects_convert_bench register <module folder> | <clip> <out> <threads> "
                         "<bit rate> [<width>x<height> | -] [mp4 | 3gp | 3gp-video | wmv | mpeg2]\n");
    return 2;
  }
  std::string clip = argv[1], out = argv[2];
  int threads = std::atoi(argv[3]);
  LONG bitRate = std::atol(argv[4]);
  int width = 0, height = 0;
  if (argc > 5 && std::string(argv[5]) != "-" && std::sscanf(argv[5], "%dx%d", &width, &height) != 2) return 2;
  const std::string setup = argc > 6 ? argv[6] : "mp4";
  const bool mobile = setup.rfind("3gp", 0) == 0;
  if (setup != "mp4" && setup != "3gp" && setup != "3gp-video" && setup != "wmv" && setup != "mpeg2") return 2;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (!Check(RegisterSystemFilters(TRUE), "system filters")) return 1;
  // The device enumerator and the filter mapper, as an installed runtime has them registered.
  auto runtimeGet = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(LoadLibraryA("zr_dshow"), "DllGetClassObject"));
  if (!runtimeGet) return 1;
  DWORD cookies[2] = {};
  const CLSID* classes[] = {&CLSID_SystemDeviceEnum, &CLSID_FilterMapper2};
  for (int i = 0; i < 2; ++i) {
    IClassFactory* factory = nullptr;
    if (!Check(runtimeGet(*classes[i], IID_IClassFactory, reinterpret_cast<void**>(&factory)), "runtime class"))
      return 1;
    CoRegisterClassObject(*classes[i], factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookies[i]);
    factory->Release();
  }

  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"ConvertBench";
  RegisterClassW(&wc);
  HWND window = CreateWindowW(u"ConvertBench", u"bench", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  CLSID clsid{};
  CComPtr<IzrmmConvert> convert;
  if (!Check(CLSIDFromProgID(u"ZRMM.zrmmConvert", &clsid), "ProgID") || !Check(convert.CoCreateInstance(clsid), "create"))
    return 1;
  convert->SetNotifyWindow(LONG(reinterpret_cast<intptr_t>(window)), kNotify);
  std::u16string source(clip.begin(), clip.end()), target(out.begin(), out.end());
  CComPtr<IzrmmCompressors> video, audio;
  convert->get_VideoCompressors(&video);
  convert->get_AudioCompressors(&audio);
  // A DVD-Video folder's VIDEO_TS.IFO is read by the library's own DVD source.
  std::string lower = clip;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (lower.size() >= 12 && lower.compare(lower.size() - 12, 12, "video_ts.ifo") == 0 &&
      !Check(convert->put_UseDVDSource(VARIANT_TRUE), "DVD source"))
    return 1;
  bool ok = Check(convert->put_sourcefile(CComBSTR(source.c_str())), "source");
  if (ok && setup == "wmv") {
    // The writer's own encoders, the pictures width x height at the bit rate.
    // The profile is the writer's, there once the graph is built (with its target).
    if (width <= 0 || !Check(convert->put_TargetFormat(zrmmConvert_TargetFormat_WMV), "target format") ||
        !Check(convert->put_TargetFile(CComBSTR(target.c_str())), "target") ||
        !WmvProfile(convert, width, height, bitRate))
      return 1;
    return Run(convert, target, window, cookies);
  }
  if (ok && setup == "mpeg2") {
    // The MPEG-2 program stream with the compressors it recommends at their defaults.
    CComPtr<IzrmmTargetFormats> formats;
    CComPtr<IzrmmTargetFormat> format;
    CComBSTR videoName, audioName;
    if (!Check(convert->put_TargetFormat(zrmmConvert_TargetFormat_MPEG2_PROGRAM), "target format") ||
        !Check(convert->get_TargetFormats(&formats), "formats") ||
        !Check(formats->Item(zrmmConvert_TargetFormat_MPEG2_PROGRAM, &format), "format") ||
        !Check(format->get_RecommendedVideoCompressor(&videoName), "video compressor") ||
        !Check(format->get_RecommendedAudioCompressor(&audioName), "audio compressor") ||
        !Select(video, videoName.m_str) || !Select(audio, audioName.m_str))
      return 1;
    if (width > 0 && !Resize(convert, width, height)) return 1;
    return Run(convert, target, window, cookies);
  }
  ok = ok && Check(convert->put_TargetFormat(zrmmConvert_TargetFormat_ISO), "target format");
  if (ok && mobile) {
    ok = Select(video, u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\" ZM_H263_ENCODER_NAME) &&
         Select(audio, u"@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{E2B7DBBF-38C5-11D5-91F6-00104BDB8FF9}") &&
         (setup == "3gp" || Check(convert->put_AllowedStreams(zrmmConvert_Stream_Video), "video only"));
    CComPtr<IUnknown> object;
    convert->GetSubObject(zrmmConvert_Object_VideoCompressor, &object);
    CComQIPtr<IZMH263Encoder> h263(object);
    if (!ok || !h263 || !Check(h263->put_BitRate(bitRate), "H.263 bit rate")) return 1;
    if (width > 0 && !Resize(convert, width, height)) return 1;
    return Run(convert, target, window, cookies);
  }
  ok = ok && Select(video, u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\" ZM_H264_ENCODER_NAME) &&
       Select(audio, u"@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}");
  if (!ok) return 1;
  // The settings run.sh gives ffmpeg: average bit rate, Main profile, no B-frames, key frames every
  // 10 s, best quantizer 10; AAC LC at 128 kbit/s, 48 kHz stereo.
  CComPtr<IUnknown> object;
  convert->GetSubObject(zrmmConvert_Object_VideoCompressor, &object);
  CComQIPtr<IZMH264Encoder> h264(object);
  object.Release();
  convert->GetSubObject(zrmmConvert_Object_AudioCompressor, &object);
  CComQIPtr<IZMAACEncoder> aac(object);
  if (!h264 || !aac) return 1;
  h264->put_SettingF(0);
  h264->put_BitRate(bitRate);
  h264->put_SettingC(1);
  h264->put_SettingB(0);
  h264->put_SettingG(10);
  h264->put_QualityLevel(10);
  h264->put_SettingE(threads);
  aac->put_BitRate(128);
  aac->put_SampleRate(48000);
  aac->put_Channels(2);
  if (width > 0 && !Resize(convert, width, height)) return 1;
  return Run(convert, target, window, cookies);
}
