// AMGetErrorText: the sentences of DirectShow's result codes.
#include <errors.h>
#include <win32/text.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace {

// Turns a result code into a readable English sentence, in narrow or wide characters, in a buffer
// the caller supplies. Both public functions take the same path: Find looks the code up in a
// constant table, falls back to the operating system's message, and the function then cuts the
// text to the buffer, terminates it and returns its length. The table is constant and no other
// state is shared, so there is no call order to keep. A text that comes from the system lives in a
// string owned by the calling function, which must therefore outlast the copy.
struct ErrorText {
  // Matched as a whole value, severity bit included, so an error and a success code of similar
  // name need an entry each, as VFW_E_RPZA and VFW_S_RPZA have.
  HRESULT hr;
  // Points to a string literal, so Find can hand it out without a copy and nobody frees it.
  const char* text;
};

// The order carries no meaning for the lookup, except that the first of two entries with an equal
// code would win. The sentences are plain ASCII, which makes their length the same in the narrow
// and the wide function. Keep new ones ASCII, without a trailing line end, since only system
// messages are trimmed.
const ErrorText kTexts[] = {
    {VFW_E_INVALIDMEDIATYPE, "Specified media type is invalid."},
    {VFW_E_INVALIDSUBTYPE, "Specified media subtype is invalid."},
    {VFW_E_NEED_OWNER, "This object can only be created as an aggregated object."},
    {VFW_E_ENUM_OUT_OF_SYNC,
     "The state of the enumerated object has changed and is now inconsistent with the state of the enumerator. "
     "Discard any data obtained from previous calls to the enumerator and then update the enumerator by calling "
     "the enumerator's Reset method."},
    {VFW_E_ALREADY_CONNECTED, "At least one of the pins involved in the operation is already connected."},
    {VFW_E_FILTER_ACTIVE, "Operation cannot be performed because the filter is active."},
    {VFW_E_NO_TYPES, "One of the specified pins does not support media types."},
    {VFW_E_NO_ACCEPTABLE_TYPES, "No common media type between these pins."},
    {VFW_E_INVALID_DIRECTION, "Two pins of the same direction cannot be connected."},
    {VFW_E_NOT_CONNECTED, "Operation cannot be performed because the pins are not connected."},
    {VFW_E_NO_ALLOCATOR, "No sample buffer allocator is available."},
    {VFW_E_RUNTIME_ERROR, "A run-time error occurred."},
    {VFW_E_BUFFER_NOTSET, "No buffer space has been set."},
    {VFW_E_BUFFER_OVERFLOW, "The buffer is not big enough."},
    {VFW_E_BADALIGN, "An invalid alignment was specified."},
    {VFW_E_ALREADY_COMMITTED, "Cannot change allocated memory while the filter is active."},
    {VFW_E_BUFFERS_OUTSTANDING, "One or more buffers are still active."},
    {VFW_E_NOT_COMMITTED, "Cannot allocate a sample when the allocator is not active."},
    {VFW_E_SIZENOTSET, "Cannot allocate memory because no size has been set."},
    {VFW_E_NO_CLOCK, "Cannot lock for synchronization because no clock has been defined."},
    {VFW_E_NO_SINK, "Quality messages could not be sent because no quality sink has been defined."},
    {VFW_E_NO_INTERFACE, "A required interface has not been implemented."},
    {VFW_E_NOT_FOUND, "An object or name was not found."},
    {VFW_E_CANNOT_CONNECT, "No combination of intermediate filters could be found to make the connection."},
    {VFW_E_CANNOT_RENDER, "No combination of filters could be found to render the stream."},
    {VFW_E_CHANGING_FORMAT, "Could not change formats dynamically."},
    {VFW_E_NO_COLOR_KEY_SET, "No color key has been set."},
    {VFW_E_NOT_OVERLAY_CONNECTION, "Current pin connection is not using the IOverlay transport."},
    {VFW_E_NOT_SAMPLE_CONNECTION, "Current pin connection is not using the IMemInputPin transport."},
    {VFW_E_PALETTE_SET, "Setting a color key would conflict with the palette already set."},
    {VFW_E_COLOR_KEY_SET, "Setting a palette would conflict with the color key already set."},
    {VFW_E_NO_COLOR_KEY_FOUND, "No matching color key is available."},
    {VFW_E_NO_PALETTE_AVAILABLE, "No palette is available."},
    {VFW_E_NO_DISPLAY_PALETTE, "Display does not use a palette."},
    {VFW_E_TOO_MANY_COLORS, "Too many colors for the current display settings."},
    {VFW_E_STATE_CHANGED, "The state changed while waiting to process the sample."},
    {VFW_E_NOT_STOPPED, "The operation could not be performed because the filter is not stopped."},
    {VFW_E_NOT_PAUSED, "The operation could not be performed because the filter is not paused."},
    {VFW_E_NOT_RUNNING, "The operation could not be performed because the filter is not running."},
    {VFW_E_WRONG_STATE, "The operation could not be performed because the filter is in the wrong state."},
    {VFW_E_START_TIME_AFTER_END, "The sample start time is after the sample end time."},
    {VFW_E_INVALID_RECT, "The supplied rectangle is invalid."},
    {VFW_E_TYPE_NOT_ACCEPTED, "This pin cannot use the supplied media type."},
    {VFW_E_SAMPLE_REJECTED, "This sample cannot be rendered."},
    {VFW_E_SAMPLE_REJECTED_EOS, "This sample cannot be rendered because the end of the stream has been reached."},
    {VFW_E_DUPLICATE_NAME, "An attempt to add a filter with a duplicate name failed."},
    {VFW_S_DUPLICATE_NAME, "An attempt to add a filter with a duplicate name succeeded with a modified name."},
    {VFW_E_TIMEOUT, "A time-out has expired."},
    {VFW_E_INVALID_FILE_FORMAT, "The file format is invalid."},
    {VFW_E_ENUM_OUT_OF_RANGE, "The list has already been exhausted."},
    {VFW_E_CIRCULAR_GRAPH, "The filter graph is circular."},
    {VFW_E_NOT_ALLOWED_TO_SAVE, "Updates are not allowed in this state."},
    {VFW_E_TIME_ALREADY_PASSED, "An attempt was made to queue a command for a time in the past."},
    {VFW_E_ALREADY_CANCELLED, "The queued command was already canceled."},
    {VFW_E_CORRUPT_GRAPH_FILE, "Cannot render the file because it is corrupt."},
    {VFW_E_ADVISE_ALREADY_SET, "An IOverlay advise link already exists."},
    {VFW_S_STATE_INTERMEDIATE, "The state transition is not complete."},
    {VFW_E_NO_MODEX_AVAILABLE, "No full-screen modes are available."},
    {VFW_E_NO_ADVISE_SET, "This advise cannot be canceled because it was not successfully set."},
    {VFW_E_NO_FULLSCREEN, "Full-screen mode is not available."},
    {VFW_E_IN_FULLSCREEN_MODE, "Cannot call IVideoWindow methods while in full-screen mode."},
    {VFW_E_UNKNOWN_FILE_TYPE, "The media type of this file is not recognized."},
    {VFW_E_CANNOT_LOAD_SOURCE_FILTER, "The source filter for this file could not be loaded."},
    {VFW_S_PARTIAL_RENDER, "Some of the streams in this movie are in an unsupported format."},
    {VFW_E_FILE_TOO_SHORT, "A file appeared to be incomplete."},
    {VFW_E_INVALID_FILE_VERSION, "The file's version number is invalid."},
    {VFW_S_SOME_DATA_IGNORED, "The file contained some property settings that were not used."},
    {VFW_S_CONNECTIONS_DEFERRED, "Some connections failed and were deferred."},
    {VFW_E_INVALID_CLSID, "This file is corrupt: it contains an invalid class identifier."},
    {VFW_E_INVALID_MEDIA_TYPE, "This file is corrupt: it contains an invalid media type."},
    {VFW_E_SAMPLE_TIME_NOT_SET, "No time stamp has been set for this sample."},
    {VFW_S_RESOURCE_NOT_NEEDED, "The resource specified is no longer needed."},
    {VFW_E_MEDIA_TIME_NOT_SET, "No media time was set for this sample."},
    {VFW_E_NO_TIME_FORMAT_SET, "No media time format was selected."},
    {VFW_E_MONO_AUDIO_HW, "Cannot change balance because audio device is monoaural only."},
    {VFW_S_MEDIA_TYPE_IGNORED, "Could not connect with the media type in the persistent graph."},
    {VFW_E_NO_DECOMPRESSOR, "Cannot play back the video stream: could not find a suitable decompressor."},
    {VFW_E_NO_AUDIO_HARDWARE,
     "Cannot play back the audio stream: no audio hardware is available, or the hardware is not supported."},
    {VFW_S_VIDEO_NOT_RENDERED, "Cannot play back the video stream: could not find a suitable renderer."},
    {VFW_S_AUDIO_NOT_RENDERED, "Cannot play back the audio stream: could not find a suitable renderer."},
    {VFW_E_RPZA, "Cannot play back the video stream: format 'RPZA' is not supported."},
    {VFW_S_RPZA, "Cannot play back the video stream: format 'RPZA' is not supported."},
    {VFW_E_PROCESSOR_NOT_SUITABLE, "DirectShow cannot play MPEG movies on this processor."},
    {VFW_E_UNSUPPORTED_AUDIO, "Cannot play back the audio stream: the audio format is not supported."},
    {VFW_E_UNSUPPORTED_VIDEO, "Cannot play back the video stream: the video format is not supported."},
    {VFW_E_MPEG_NOT_CONSTRAINED,
     "DirectShow cannot play this video stream because it falls outside the constrained standard."},
    {VFW_E_NOT_IN_GRAPH, "Cannot perform the requested function on an object that is not in the filter graph."},
    {VFW_S_ESTIMATED, "The value returned had to be estimated. Its accuracy can't be guaranteed."},
    {VFW_E_NO_TIME_FORMAT, "Cannot access the time format on an object."},
    {VFW_E_READ_ONLY, "Could not make the connection because the stream is read-only and the filter alters the data."},
    {VFW_S_RESERVED, "This success code is reserved for internal purposes within DirectShow."},
    {VFW_E_BUFFER_UNDERFLOW, "The buffer is not full enough."},
    {VFW_E_UNSUPPORTED_STREAM, "Cannot play back the file: the format is not supported."},
    {VFW_E_NO_TRANSPORT, "Pins cannot connect because they don't support the same transport."},
    {VFW_S_STREAM_OFF, "The stream was turned off."},
    {VFW_S_CANT_CUE, "The filter is active, but cannot deliver data. See IMediaFilter::GetState in your SDK."},
    {VFW_E_BAD_VIDEOCD, "The Video CD can't be read correctly by the device or the data is corrupt."},
    {VFW_S_NO_STOP_TIME,
     "The sample had a start time but not a stop time. In this case, the stop time that is returned is set to the "
     "start time plus one."},
    {VFW_E_OUT_OF_VIDEO_MEMORY,
     "There is not enough video memory at this display resolution and number of colors. Reducing resolution might "
     "help."},
    {VFW_E_VP_NEGOTIATION_FAILED, "The video port connection negotiation process has failed."},
    {VFW_E_DDRAW_CAPS_NOT_SUITABLE,
     "Either DirectDraw has not been installed or the video card capabilities are not suitable. Make sure the "
     "display is not in 16-color mode."},
    {VFW_E_NO_VP_HARDWARE, "No video port hardware is available, or the hardware is not responding."},
    {VFW_E_NO_CAPTURE_HARDWARE, "No capture hardware is available, or the hardware is not responding."},
    {VFW_E_DVD_OPERATION_INHIBITED, "This user operation is inhibited by DVD content at this time."},
    {VFW_E_DVD_INVALIDDOMAIN, "This operation is not permitted in the current domain."},
    {VFW_E_DVD_NO_BUTTON, "Requested button is not available."},
    {VFW_E_DVD_GRAPHNOTREADY, "DVD-Video playback graph has not been built yet."},
    {VFW_E_DVD_RENDERFAIL, "DVD-Video playback graph building failed."},
    {VFW_E_DVD_DECNOTENOUGH, "DVD-Video playback graph could not be built due to insufficient decoders."},
    {VFW_E_DVD_NOT_IN_KARAOKE_MODE, "The DVD Navigator is not in karaoke mode."},
    {VFW_E_FRAME_STEP_UNSUPPORTED, "Frame stepping is not supported."},
    {VFW_E_PIN_ALREADY_BLOCKED_ON_THIS_THREAD, "Pin is already blocked on the calling thread."},
    {VFW_E_PIN_ALREADY_BLOCKED, "Pin is already blocked on another thread."},
    {VFW_E_BAD_KEY, "A registry entry is corrupt."},
};

// DirectShow's own sentence, else the system's message for the code (a Win32 error carried in
// an HRESULT reads as the system says it: a missing file, a full disk), without its line end.
const char* Find(HRESULT hr, std::string* system) {
  // A linear scan is enough for a table this small, and it runs before the system is asked, so an
  // entry here takes precedence over any system message for the same code. A hit leaves *system
  // untouched.
  for (const ErrorText& e : kTexts)
    if (e.hr == hr) return e.text;
  // Bounds the system message at 1024 bytes, terminator included. The array isn't initialized, so
  // only the first n characters reported by the call may be read.
  char text[1024];
  // No insert arguments are passed, so FORMAT_MESSAGE_IGNORE_INSERTS is required: without it a
  // message holding a placeholder such as %1 would make the call look for arguments that don't
  // exist. The result counts characters without the terminator and is 0 on failure. The loop below
  // then shortens it from the end: for 0x80070002 the English text "The system cannot find the
  // file specified." plus CR LF counts 44 and becomes 42.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(hr), 0, text,
                           sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) --n;
  // Reached when the system has no message for the code, when the call fails for another reason,
  // or when trimming left nothing. Callers see null in each case and return 0.
  if (n == 0) return nullptr;
  // Copies by length because trimming only lowered n: the characters cut off, and the terminator
  // after them, are still in the array. The copy is also what lets the text survive the return, as
  // the array is local.
  system->assign(text, n);
  // The pointer belongs to *system and holds only until that string is changed or destroyed.
  return system->c_str();
}

}  // namespace

// Returns the number of characters written, without the terminator. A longer text is cut silently,
// so a result of maxLen - 1 may mean either an exact fit or a truncated sentence.
DWORD AMGetErrorTextA(HRESULT hr, LPSTR buffer, DWORD maxLen) {
  // Declared here rather than inside Find, because text may point into it until the copy below is
  // done.
  std::string system;
  const char* text = Find(hr, &system);
  // The buffer isn't written on this path, not even a terminator, so a caller must check for 0
  // before reading it. Ruling out maxLen 0 also protects the subtraction below, which would wrap
  // to the largest DWORD and let the copy run past the buffer.
  if (!text || !buffer || maxLen == 0) return 0;
  DWORD n = DWORD(std::strlen(text));
  // Keeps one place for the terminator. With maxLen 8 and "No palette is available." (24
  // characters), n becomes 7, the buffer gets "No pale" and a zero at index 7, and 7 is returned.
  // With maxLen 1 only the terminator is written and the result is 0.
  if (n > maxLen - 1) n = maxLen - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
  return n;
}

// Wide counterpart with the same contract; maxLen and the result count WCHARs, not bytes.
DWORD AMGetErrorTextW(HRESULT hr, LPWSTR buffer, DWORD maxLen) {
  std::string system;
  const char* text = Find(hr, &system);
  if (!text || !buffer || maxLen == 0) return 0;
  std::u16string wide = win32::Utf8ToUtf16(text);
  // Measured after the conversion, since UTF-8 bytes and UTF-16 units differ in number outside
  // ASCII: an accented letter of two bytes becomes one unit.
  DWORD n = DWORD(wide.size());
  if (n > maxLen - 1) n = maxLen - 1;
  // memcpy takes bytes, hence the factor: 7 units are 14 bytes. The raw copy relies on char16_t
  // and WCHAR having the same size.
  std::memcpy(buffer, wide.data(), n * sizeof(WCHAR));
  // The terminator is written separately because the copy covers only the n text units, and a cut
  // text has none of its own at that point.
  buffer[n] = 0;
  return n;
}
