// The writer of our Windows Media runtime: takes a profile, offers one input per connection name
// of its streams, encodes uncompressed input with FFmpeg's Windows Media encoders (or stores stream
// samples as they come) and muxes ASF with libavformat, handing the bytes to its sinks.
#pragma once

#include <streams.h>

#include <mutex>
#include <string>
#include <vector>

#include "wm_profile.h"

// Forward declarations keep the libavformat headers out of whatever includes this one; the class
// can only hold pointers to these types here.
struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

namespace zrwmf {

class CWMWriter : public CUnknown, public IWMWriter, public IWMWriterAdvanced2, public IWMHeaderInfo {
 public:
  CWMWriter();
  ~CWMWriter() override;
  // Gives all three interface bases one IUnknown that forwards to the owner, so a newly added
  // interface also has to be answered in NonDelegatingQueryInterface.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IWMWriter
  STDMETHODIMP SetProfileByID(REFGUID id) override;
  STDMETHODIMP SetProfile(IWMProfile* profile) override;
  STDMETHODIMP SetOutputFilename(const WCHAR* name) override;
  STDMETHODIMP GetInputCount(DWORD* p) override;
  STDMETHODIMP GetInputProps(DWORD n, IWMInputMediaProps** pp) override;
  STDMETHODIMP SetInputProps(DWORD n, IWMInputMediaProps* props) override;
  STDMETHODIMP GetInputFormatCount(DWORD n, DWORD* p) override;
  STDMETHODIMP GetInputFormat(DWORD n, DWORD i, IWMInputMediaProps** pp) override;
  STDMETHODIMP BeginWriting() override;
  STDMETHODIMP EndWriting() override;
  STDMETHODIMP AllocateSample(DWORD size, INSSBuffer** pp) override;
  // n counts inputs from 0, and time is in 100 ns units, so one second is 10,000,000.
  STDMETHODIMP WriteSample(DWORD n, QWORD time, DWORD flags, INSSBuffer* sample) override;
  STDMETHODIMP Flush() override;
  // IWMWriterAdvanced(2)
  STDMETHODIMP GetSinkCount(DWORD* p) override;
  STDMETHODIMP GetSink(DWORD i, IWMWriterSink** pp) override;
  STDMETHODIMP AddSink(IWMWriterSink* sink) override;
  STDMETHODIMP RemoveSink(IWMWriterSink* sink) override;
  // Takes a stream number, which starts at 1 in ASF, not the zero-based input index of
  // WriteSample.
  STDMETHODIMP WriteStreamSample(WORD stream, QWORD time, DWORD sendTime, QWORD duration, DWORD flags,
                                 INSSBuffer* sample) override;
  STDMETHODIMP SetLiveSource(BOOL live) override;
  STDMETHODIMP IsRealTime(BOOL* p) override;
  STDMETHODIMP GetWriterTime(QWORD* p) override;
  STDMETHODIMP GetStatistics(WORD stream, WM_WRITER_STATISTICS* p) override;
  STDMETHODIMP SetSyncTolerance(DWORD ms) override;
  STDMETHODIMP GetSyncTolerance(DWORD* p) override;
  STDMETHODIMP GetInputSetting(DWORD n, const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value, WORD* len) override;
  STDMETHODIMP SetInputSetting(DWORD n, const WCHAR* name, WMT_ATTR_DATATYPE type, const BYTE* value,
                               WORD len) override;
  // IWMHeaderInfo
  STDMETHODIMP GetAttributeCount(WORD stream, WORD* p) override;
  STDMETHODIMP GetAttributeByIndex(WORD i, WORD* stream, WCHAR* name, WORD* nameLen, WMT_ATTR_DATATYPE* type,
                                   BYTE* value, WORD* len) override;
  STDMETHODIMP GetAttributeByName(WORD* stream, const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                  WORD* len) override;
  STDMETHODIMP SetAttribute(WORD stream, const WCHAR* name, WMT_ATTR_DATATYPE type, const BYTE* value,
                            WORD len) override;

  // Only declared here, which is enough for the pointers in outputs_; code that deletes one needs
  // the full definition in view.
  struct Output;

 private:
  struct Input {
    std::u16string name;
    // Indices survive a reallocation of outputs_, but erasing or reordering its elements would
    // make them point at the wrong output.
    std::vector<size_t> outputs;  // indices into outputs_
    bool raw = false;             // samples are written as they come
    StreamData format;            // the input's format (connection name kept)
  };
  // The value is kept as raw bytes beside its type, so a DWORD takes 4 bytes and can only be read
  // back correctly through type.
  struct Attribute {
    WORD stream;
    std::u16string name;
    WMT_ATTR_DATATYPE type;
    std::vector<BYTE> value;
  };

  std::vector<StreamData> InputFormats(size_t n) const;
  HRESULT OpenOutputs();
  HRESULT EncodeVideo(Output& o, const Input& in, QWORD time, INSSBuffer* sample, const BYTE* p, DWORD len);
  HRESULT EncodeAudio(Output& o, const Input& in, QWORD time, const BYTE* p, DWORD len);
  // An FFmpeg encoder may return no packet or several for one frame and can hold some back until
  // it is flushed, hence a separate final pass.
  HRESULT Drain(Output& o, bool final);
  HRESULT WritePacket(Output& o, AVPacket* pkt);
  HRESULT Fail(HRESULT hr);
  void CloseAll();
  // The byte stream: writes from libavformat reach the sinks.
  static int IoWrite(void* opaque, uint8_t* buf, int size);
  // Static because libavformat calls back through plain C function pointers; opaque carries the
  // object. Besides the usual origins, whence can be AVSEEK_SIZE, which asks for the size and
  // moves nothing.
  static int64_t IoSeek(void* opaque, int64_t offset, int whence);
  HRESULT SendHeader();

  // Recursive, so a thread already holding it can enter another locking method without deadlock.
  std::recursive_mutex lock_;
  bool hasProfile_ = false;
  ProfileData profile_;
  std::vector<Input> inputs_;
  std::vector<Output*> outputs_;
  // Raw pointers: the vector releases nothing itself, so each reference taken has to be given back
  // by hand.
  std::vector<IWMWriterSink*> sinks_;  // counted
  IWMWriterSink* fileSink_ = nullptr;  // ours, for SetOutputFilename; also in sinks_
  std::u16string outputName_;
  std::vector<Attribute> attributes_;
  // In milliseconds, as in SetSyncTolerance, so the default is 3 seconds.
  DWORD syncTolerance_ = 3000;
  BOOL live_ = FALSE;
  // Writing state.
  bool writing_ = false;
  HRESULT failure_ = S_OK;
  // Libavformat passes on only the int that IoWrite returns, so a sink's HRESULT needs a place
  // outside that path.
  HRESULT sinkError_ = S_OK;
  AVFormatContext* oc_ = nullptr;
  // A custom AVIOContext is not freed along with its AVFormatContext; it needs its own release.
  AVIOContext* io_ = nullptr;
  std::vector<BYTE> header_;
  bool headerDone_ = false;
  // 64 bits wide like the offset of IoSeek, so positions beyond 2 GB fit.
  int64_t pos_ = 0, end_ = 0;
  QWORD lastTime_ = 0;
};

}  // namespace zrwmf
