// A long capture through the library's capture object: the virtual camera at 1920 x 1080 and 30
// frames a second with the virtual microphone, recorded to H.264 + AAC in MP4 for the time given,
// through the object's public interfaces. Prints the frames passed and dropped, the resident
// memory after the first minute and at the end, and, from ffprobe, the frames and the video and
// audio durations of the file; fails when a frame was dropped, when video and audio drift more
// than 20 ms apart (beyond the last frame, which the end of the capture may leave passed) or when
// memory grew by more than a tenth after the first minute. Usage:
//   mmcapture_bench register <module folder>
//   mmcapture_bench <out.mp4> [seconds]   (default 600)
#include <streams.h>
#include <zr_sysfilters.h>
#include <zr_virtualcapture.h>

#include <atlbase.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "capture/capture_interfaces.h"
#include "zm_encoders.h"

namespace {

constexpr UINT kNotify = WM_APP + 1;
bool g_done = false;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kNotify && (wParam == zrmmCapture_Notify_Complete || wParam == zrmmCapture_Notify_ErrorAbort))
    g_done = true;
  return msg == kNotify ? 0 : DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool Check(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::fprintf(stderr, "%s failed: 0x%08x\n", what, unsigned(hr));
  return false;
}

long ResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

std::string Run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

bool SelectDevice(IzrmmDevices* devices, const char16_t* name) {
  LONG count = 0;
  devices->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IzrmmDevice> item;
    CComBSTR friendly;
    if (SUCCEEDED(devices->Item(i, &item)) && SUCCEEDED(item->get_FriendlyName(&friendly)) && friendly &&
        std::u16string(friendly) == name)
      return SUCCEEDED(devices->put_Selection(i));
  }
  return false;
}

bool Select(IzrmmCompressors* list, const char16_t* moniker) {
  LONG index = -1;
  return SUCCEEDED(list->Find(CComBSTR(moniker), &index)) && index >= 0 && SUCCEEDED(list->put_Selection(index));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "register") {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (!Check(RegisterSystemFilters(TRUE), "system filters")) return 1;
    for (const char* m : {"libZRMM17.so", "ZMMux.so", "ZMH264Enc.so", "ZMAACEnc.so"}) {
      HMODULE h = LoadLibraryA((std::string(argv[2]) + "/" + m).c_str());
      auto reg = h ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer")) : nullptr;
      if (!reg || !Check(reg(), m)) return 1;
    }
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: mmcapture_bench register <module folder> | <out.mp4> [seconds]\n");
    return 2;
  }
  std::string out = argv[1];
  double seconds = argc > 2 ? std::atof(argv[2]) : 600.0;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (!Check(RegisterSystemFilters(TRUE), "system filters")) return 1;
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(LoadLibraryA("zr_dshow"), "DllGetClassObject"));
  if (!get) return 1;
  for (const CLSID* clsid : {&CLSID_SystemDeviceEnum, &CLSID_FilterMapper2, &CLSID_CaptureGraphBuilder2}) {
    IClassFactory* factory = nullptr;
    DWORD cookie = 0;
    if (!Check(get(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), "runtime class")) return 1;
    CoRegisterClassObject(*clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    factory->Release();
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"CaptureBench";
  RegisterClassW(&wc);
  HWND window = CreateWindowW(u"CaptureBench", u"bench", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  CComPtr<IzrmmCapture> capture;
  if (!Check(capture.CoCreateInstance(u"ZRMM.zrmmCapture"), "create")) return 1;
  capture->SetNotifyWindow(LONG(reinterpret_cast<intptr_t>(window)), kNotify);
  CComPtr<IzrmmDevices> videoDevices, audioDevices;
  CComPtr<IzrmmCompressors> video, audio;
  capture->get_VideoDevices(&videoDevices);
  capture->get_AudioDevices(&audioDevices);
  capture->get_VideoCompressors(&video);
  capture->get_AudioCompressors(&audio);
  if (!SelectDevice(videoDevices, u"ZR Virtual Video Capture") || !SelectDevice(audioDevices, u"ZR Virtual Audio Capture"))
    return 1;
  // The camera's format is set while the graph holds only the devices.
  // Sound in buffers of 10 ms, so that the two streams can end close together.
  CComPtr<IUnknown> camera, microphone;
  capture->EnterEdit();
  capture->GetSubObject(zrmmCapture_Object_VideoCaptureFilter, &camera);
  capture->GetSubObject(zrmmCapture_Object_AudioCaptureFilter, &microphone);
  CComQIPtr<IZrVirtualCapture> virtualCamera(camera), virtualMicrophone(microphone);
  if (!virtualCamera || !Check(virtualCamera->SetFormat(MEDIASUBTYPE_I420, 1920, 1080, 333333), "camera format") ||
      !virtualMicrophone || !Check(virtualMicrophone->SetFormat(MEDIASUBTYPE_PCM, 48000, 2, 100000), "microphone format"))
    return 1;
  capture->put_FrameRate(30.0);
  capture->LeaveEdit();
  if (!Check(capture->put_TargetFormat(zrmmConvert_TargetFormat_ISO), "target format") ||
      !Select(video, u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\" ZM_H264_ENCODER_NAME) ||
      !Select(audio, u"@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}"))
    return 1;
  std::u16string target(out.begin(), out.end());
  capture->put_TargetFile(CComBSTR(target.c_str()));
  capture->put_UseTimeLimit(VARIANT_TRUE);
  capture->put_TimeLimit(seconds);
  if (!Check(capture->StartCapture(zrmmCapture_Mode_VideoAndAudio), "start")) return 1;
  auto start = std::chrono::steady_clock::now();
  long firstMinute = 0;
  MSG msg;
  while (!g_done && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    DispatchMessageW(&msg);
    if (!firstMinute && std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) firstMinute = ResidentKb();
  }
  long last = ResidentKb();
  LONG dropped = -1, passed = 0;
  capture->get_NumDropped(&dropped);
  capture->get_NumNotDropped(&passed);
  capture.Release();
  std::string probe = Run("ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames,duration -of "
                          "csv=p=0 '" + out + "'");
  double videoDuration = 0, audioDuration = 0;
  long frames = 0;
  for (size_t pos = 0; pos < probe.size();) {
    size_t end = probe.find('\n', pos);
    std::string line = probe.substr(pos, end - pos);
    pos = end == std::string::npos ? probe.size() : end + 1;
    if (line.rfind("video,", 0) == 0) std::sscanf(line.c_str(), "video,%lf,%ld", &videoDuration, &frames);
    if (line.rfind("audio,", 0) == 0) std::sscanf(line.c_str(), "audio,%lf", &audioDuration);
  }
  // The capture ends at a timer tick: the last frame passed may reach one frame time past the
  // sound. What lies beyond that frame is drift.
  double drift = std::fabs(videoDuration - audioDuration) - 1.0 / 30;
  if (drift < 0) drift = 0;
  std::printf("passed %ld dropped %ld frames %ld video %.3f s audio %.3f s drift %.1f ms memory %ld kB -> %ld kB\n",
              long(passed), long(dropped), frames, videoDuration, audioDuration, drift * 1000, firstMinute, last);
  bool ok = dropped == 0 && drift < 0.020 && (!firstMinute || last <= firstMinute + firstMinute / 10);
  DestroyWindow(window);
  return ok ? 0 : 1;
}
