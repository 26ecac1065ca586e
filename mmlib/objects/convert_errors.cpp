// Why a conversion cannot start, in words: the causes of failed source and target set-ups and
// graph builds, kept for StartConvert's error information, and the guard against a target file
// that is the source file.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "objects/convert.h"
#include "objects/media_info.h"
#include "win32/text.h"

namespace {

// The library's text of a code without its "ZRMM Error: " prefix.
std::u16string TextOf(HRESULT hr) {
  // The text is copied by its BSTR length and then freed here. A code without text gives an empty
  // string, so messages built with it simply end early.
  BSTR text = zrmmGetErrorText(hr);
  std::u16string s = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
  SysFreeString(text);
  const std::u16string prefix = u"ZRMM Error: ";
  // Only a leading prefix is cut; a text shorter than the prefix compares unequal and stays whole.
  if (s.compare(0, prefix.size(), prefix) == 0) s.erase(0, prefix.size());
  return s;
}

// Tells failures of the system, such as a path or access error, from media failures by the
// facility bits: 0x80070005 (access denied) has facility 7, FACILITY_WIN32, and gives true, while
// the VFW_E codes have facility 4 and give false.
bool SystemCode(HRESULT hr) {
  return HRESULT_FACILITY(hr) == FACILITY_WIN32 || HRESULT_FACILITY(hr) == FACILITY_STORAGE;
}

// False means either no name or a file that cannot be looked up, so a target file that does not
// exist yet never counts as the source.
bool StatName(BSTR name, struct stat* st) {
  if (!name || !*name) return false;
  std::string path = win32::Utf16ToUtf8(std::u16string(name, SysStringLen(name)));
  return ::stat(path.c_str(), st) == 0;
}

}  // namespace

bool CzrmmConvert::TargetIsSource() {
  // Only a file written from a file can collide; the other kinds have no path to compare.
  if (m_src.kind != zrmmConvert_Source_File || m_targetKind != zrmmConvert_Target_File) return false;
  struct stat source{}, target{};
  // stat follows links: any spelling of one file, and its hard links, share device and inode.
  return StatName(m_src.name, &source) && StatName(m_targetName, &target) && source.st_dev == target.st_dev &&
         source.st_ino == target.st_ino;
}

// Records text and code for NotReadyError. On success only the text is cleared, which is enough,
// because an empty cause makes NotReadyError skip the code beside it.
void CzrmmConvert::NoteSourceFailure(HRESULT hr) {
  m_sourceCause.clear();
  if (SUCCEEDED(hr)) return;
  struct stat st{};
  // The tests run from the most exact cause to the most general, and the first match wins. The
  // builder's own cause comes before any guess from the code, and the folder test before the
  // system text.
  if (m_src.kind == zrmmConvert_Source_None || (m_src.kind == zrmmConvert_Source_File && !m_src.name))
    m_sourceCause = u"No source is set.";
  else if (m_builder && !m_builder->SourceCause().empty())
    m_sourceCause = m_builder->SourceCause();
  else if (m_src.kind == zrmmConvert_Source_File && StatName(m_src.name, &st) && S_ISDIR(st.st_mode))
    m_sourceCause = u"The source is a folder, not a media file.";
  else if (SystemCode(hr))
    m_sourceCause = u"The source cannot be opened: " + TextOf(hr);

  else
    m_sourceCause = u"The source cannot be read: it is damaged or its format is not supported (" + TextOf(hr) + u")";
  m_sourceFailure = hr;
}

void CzrmmConvert::NoteTargetFailure(HRESULT hr) {
  m_targetCause.clear();
  if (SUCCEEDED(hr)) return;
  // The format's name is fetched up front because several of the messages below quote it; it stays
  // empty when no format is selected.
  CzrmmTargetFormat* format = m_targetFormats ? m_targetFormats->GetSelected() : nullptr;
  std::u16string name = format && format->GetName() ? std::u16string(format->GetName()) : std::u16string();
  bool installed = true;
  if (format)
    for (LPCWSTR text : {format->GetMuxText(), format->GetSinkText(), format->GetAVMuxText(),
                         format->GetAudioCompressorText(), format->GetVideoCompressorText()})
      if (text && *text && GetFriendlyNameFromDisplayName(text) != S_OK) installed = false;
  // The set-up state is judged before the code: a missing format, target or filter is reported
  // whatever hr says, and only then does a system code count.
  if (!format)
    m_targetCause = u"No target format is selected.";
  else if (m_targetKind == zrmmConvert_Target_None)
    m_targetCause = u"No target is set.";
  else if (!installed)
    m_targetCause = u"The target format \"" + name + u"\" is not available: a filter it needs is not installed.";
  else if (SystemCode(hr))
    m_targetCause = u"The target cannot be written: " + TextOf(hr);
  else if (m_targetKind != zrmmConvert_Target_File)
    m_targetCause = u"The target format \"" + name + u"\" cannot write to this kind of target.";
  else
    m_targetCause = u"The target format \"" + name + u"\" cannot be set up: " + TextOf(hr);
  m_targetFailure = hr;
}

// Turns a failed build into a sentence for the user. BuildGraph stores the rendered and unrendered
// masks before this call, since DroppedStreams reads them, and calls it before the graph is taken
// apart. S_OK just clears the text.
void CzrmmConvert::NoteBuildFailure(HRESULT hr) {
  m_buildCause.clear();
  if (SUCCEEDED(hr)) return;
  m_buildFailure = hr;
  DWORD missing = DroppedStreams();
  std::u16string cause;
  // Appends one sentence for a dropped stream, with a space before it if a sentence is already
  // there, so video and audio can both be reported.
  auto stream = [&](bool video) {
    char16_t buffer[5];
    const GUID& subtype = video ? m_sourceVideoSubtype : m_sourceAudioSubtype;
    std::u16string kind = video ? u"video" : u"audio";
    std::u16string codec = MediaTypeName(subtype, buffer);
    // The advice depends on whether a compressor was in the chain, the client's or the format's:
    // if so, another one is suggested, otherwise selecting one at all.
    bool compressor = video ? (m_videoCompressor || m_targetVideoCompressor)
                            : (m_audioCompressor || m_targetAudioCompressor || m_extraAudio);
    if (!cause.empty()) cause += u" ";
    if (compressor)
      cause += u"The " + kind + u" compressor cannot take this " + codec + u" " + kind +
               u", or this format cannot hold what it makes; select another " + kind + u" compressor.";
    else
      cause += u"This format cannot hold " + codec + u" " + kind + u" without recompression; select " +
               (video ? u"a video" : u"an audio") + u" compressor.";
  };
  const DWORD av = zrmmConvert_Stream_Video | zrmmConvert_Stream_Audio;
  int width = 0, height = 0;
  // A 640x480 source going to a DV encoder ends here, with the size put into the text.
  if (hr == VFW_E_CANNOT_RENDER && (missing & zrmmConvert_Stream_Video) && DVEncoderRefusesSize(&width, &height)) {
    cause = u"The picture size of the source (" + win32::Utf8ToUtf16(std::to_string(width) + "x" +
                                                                      std::to_string(height)) +
            u") cannot be coded as DV, which holds 720x480 or 720x576 only; resize the video first.";
    // The video is now explained, so its bit is cleared to keep stream(true) from adding a second
    // reason. A dropped audio stream is still reported after it.
    missing &= ~DWORD(zrmmConvert_Stream_Video);
  }
  if (hr != VFW_E_CANNOT_RENDER && FormatKind() == 1 && m_avMux && m_mux && !MuxTakesDVStream()) {
    CzrmmTargetFormat* format = m_targetFormats ? m_targetFormats->GetSelected() : nullptr;
    std::u16string name = format && format->GetName() ? std::u16string(format->GetName()) : std::u16string();
    cause = u"The target format \"" + name +
            u"\" cannot be used: its writer cannot hold the DV stream (video with its audio) that the DV "
            u"multiplexer makes.";
  } else if (hr == VFW_E_FILE_TOO_SHORT) {
    cause = u"The source holds no media: the file is empty or ends before its first picture or sound.";
  } else if (hr != VFW_E_CANNOT_RENDER) {
    cause = u"The conversion cannot be set up: " + TextOf(hr);
  } else if (missing || !cause.empty()) {
    if (missing & zrmmConvert_Stream_Video) stream(true);
    if (missing & zrmmConvert_Stream_Audio) stream(false);
  } else if (FormatKind() == 14 && !m_renderedStreams) {
    cause = u"Raw Stream holds a single stream and cannot copy this source as it is; allow only the video or "
            u"only the audio stream of this source (AllowedStreams).";
  } else if (!((m_unrenderedStreams | m_renderedStreams) & av)) {
    cause = u"The source cannot be read: it is damaged or its format is not supported.";
  } else {
    cause = u"The source has no stream that this target format can hold.";
  }
  m_buildCause = cause;
}

// True only if a compressor in use offers IDVEnc and the source size is known and wrong: 720x576
// gives false, 640x480 true. The size is handed back for the message.
bool CzrmmConvert::DVEncoderRefusesSize(int* width, int* height) {
  bool dv = false;
  for (IBaseFilter* f : {m_videoCompressor, m_targetVideoCompressor})
    if (f && CComQIPtr<IDVEnc>(f)) dv = true;
  if (!dv || !m_builder) return false;
  m_builder->GetSourceVideoSize(width, height);
  return *width > 0 && *height > 0 && !(*width == 720 && (*height == 480 || *height == 576));
}

// Offers every input pin of m_mux an interleaved DV type and looks for one that accepts it. The
// caller has checked that m_mux is set.
bool CzrmmConvert::MuxTakesDVStream() {
  DVINFO info{};
  AM_MEDIA_TYPE mt{};
  mt.majortype = MEDIATYPE_Interleaved;
  mt.subtype = MEDIASUBTYPE_dvsd;
  mt.formattype = FORMAT_DvInfo;
  mt.cbFormat = sizeof info;
  // The format block lies on the stack, so this type must not be passed to FreeMediaType.
  mt.pbFormat = reinterpret_cast<BYTE*>(&info);
  CComPtr<IEnumPins> pins;
  if (FAILED(m_mux->EnumPins(&pins)) || !pins) return false;
  // Each pin is released before the next one is fetched into the same pointer.
  for (CComPtr<IPin> pin; pins->Next(1, &pin, nullptr) == S_OK; pin.Release()) {
    PIN_DIRECTION dir;
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_INPUT && pin->QueryAccept(&mt) == S_OK) return true;
  }
  return false;
}

// A kind counts as dropped if it was left unrendered, no stream of that kind was rendered, and
// both client and format wanted it. With unrendered 3, rendered 1, allowed 3 and target 3 the
// result is 2, video.
DWORD CzrmmConvert::DroppedStreams() const {
  const DWORD av = zrmmConvert_Stream_Video | zrmmConvert_Stream_Audio;
  return DWORD(m_unrenderedStreams & ~m_renderedStreams & m_allowedStreams & m_targetStreams) & av;
}

// The first recorded cause wins in the order source, target, build. The caller gets
// VFW_E_WRONG_STATE, while m_convertError keeps the code of the real failure.
HRESULT CzrmmConvert::NotReadyError() {
  const std::u16string* causes[] = {&m_sourceCause, &m_targetCause, &m_buildCause};
  const HRESULT codes[] = {m_sourceFailure, m_targetFailure, m_buildFailure};
  for (int i = 0; i < 3; ++i) {
    if (causes[i]->empty()) continue;
    m_convertError = codes[i];
    return Error(VFW_E_WRONG_STATE, causes[i]->c_str());
  }
  return Error(VFW_E_WRONG_STATE);
}

// Attaches a text to an error that m_convertError already holds; a success code there leaves the
// error information alone.
void CzrmmConvert::NoteDamagedSource() {
  if (SUCCEEDED(m_convertError)) return;
  const std::u16string cause =
      m_convertError == VFW_E_FILE_TOO_SHORT
          ? u"The source is incomplete: it was converted as far as its data goes."
          : u"The source is damaged: what could not be read of it is missing from the target (" +
                TextOf(m_convertError) + u")";
  Error(m_convertError, cause.c_str());
}

// Returns hr in either case; the recorded cause only replaces the default text.
HRESULT CzrmmConvert::BuildError(HRESULT hr) {
  return m_buildCause.empty() ? Error(hr) : Error(hr, m_buildCause.c_str());
}
