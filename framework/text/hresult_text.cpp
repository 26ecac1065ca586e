/*
 * Turns an HRESULT into a sentence that can be shown to the user. Two fixed tables hold the
 * DirectShow texts and the fallback sentence; both are built during program start and afterwards
 * only read. GetHResultText asks the DirectShow table first and returns a hit as it stands.
 * Otherwise it fetches the text from Windows into a fixed stack buffer, shortens it if it is too
 * long and trims its ends. The bDefaultText flag takes no part in the lookups: it decides at the
 * end what E_FAIL and codes without a text turn into.
 */
#include "text/hresult_text.h"

#include <cstring>

namespace {
// Size in bytes with the terminator included, so a system text can keep at most 399 bytes. The
// same constant sizes the array, is passed to FormatMessageA and bounds the cut, which keeps the
// three in step. The test for long texts has its lengths written out for 400 and must change with
// it.
constexpr DWORD kSystemTextSize = 400;
}  // namespace

// The key is the full 32-bit pattern, severity bit included, because one low word can be both a
// failure and a success: 0x8004022D says that adding a filter with a duplicate name failed,
// 0x0004022D that it succeeded under a modified name. Patterns with the top bit set exceed the
// positive range of INT32, so they are written unsigned and cast; 0x80040200 becomes -2147220992,
// the value a signed HRESULT with those bits has. There are 99 failure and 15 success codes, and a
// test checks the total of 114, so adding or removing one means updating it.
const CZRStringDepository& GetHResultTextTable() {
  // This initialisation runs once, on the first call, and the language makes other threads wait
  // for it. The constructor copies the texts into its map, so the temporary entries of the list
  // can go away afterwards. A key listed twice raises no error: the later text wins. The text for
  // 0x80040273 contains the ® sign, which the test expects as the UTF-8 bytes C2 AE, so the
  // encoding of this source and the compiler's character set must keep producing them.
  static const CZRStringDepository s_table{
      {static_cast<INT32>(0x80040200u), "Specified media type is invalid."},  // VFW_E_INVALIDMEDIATYPE
      {static_cast<INT32>(0x80040201u), "Specified media subtype is invalid."},  // VFW_E_INVALIDSUBTYPE
      {static_cast<INT32>(0x80040202u), "This object can only be created as an aggregated object."},  // VFW_E_NEED_OWNER
      {static_cast<INT32>(0x80040203u), "The state of the enumerated object has changed and is now inconsistent with the state of the enumerator. Discard any data obtained from previous calls to the enumerator and then update the enumerator by calling the enumerator's Reset method."},  // VFW_E_ENUM_OUT_OF_SYNC
      {static_cast<INT32>(0x80040204u), "At least one of the pins involved in the operation is already connected."},  // VFW_E_ALREADY_CONNECTED
      {static_cast<INT32>(0x80040205u), "Operation cannot be performed because the filter is active."},  // VFW_E_FILTER_ACTIVE
      {static_cast<INT32>(0x80040206u), "One of the specified pins does not support media types."},  // VFW_E_NO_TYPES
      {static_cast<INT32>(0x80040207u), "No common media type between these pins."},  // VFW_E_NO_ACCEPTABLE_TYPES
      {static_cast<INT32>(0x80040208u), "Two pins of the same direction cannot be connected."},  // VFW_E_INVALID_DIRECTION
      {static_cast<INT32>(0x80040209u), "Operation cannot be performed because the pins are not connected."},  // VFW_E_NOT_CONNECTED
      {static_cast<INT32>(0x8004020Au), "No sample buffer allocator is available."},  // VFW_E_NO_ALLOCATOR
      {static_cast<INT32>(0x8004020Bu), "A run-time error occurred."},  // VFW_E_RUNTIME_ERROR
      {static_cast<INT32>(0x8004020Cu), "No buffer space has been set."},  // VFW_E_BUFFER_NOTSET
      {static_cast<INT32>(0x8004020Du), "The buffer is not big enough."},  // VFW_E_BUFFER_OVERFLOW
      {static_cast<INT32>(0x8004020Eu), "An invalid alignment was specified."},  // VFW_E_BADALIGN
      {static_cast<INT32>(0x8004020Fu), "Cannot change allocated memory while the filter is active."},  // VFW_E_ALREADY_COMMITTED
      {static_cast<INT32>(0x80040210u), "One or more buffers are still active."},  // VFW_E_BUFFERS_OUTSTANDING
      {static_cast<INT32>(0x80040211u), "Cannot allocate a sample when the allocator is not active."},  // VFW_E_NOT_COMMITTED
      {static_cast<INT32>(0x80040212u), "Cannot allocate memory because no size has been set."},  // VFW_E_SIZENOTSET
      {static_cast<INT32>(0x80040213u), "Cannot lock for synchronization because no clock has been defined."},  // VFW_E_NO_CLOCK
      {static_cast<INT32>(0x80040214u), "Quality messages could not be sent because no quality sink has been defined."},  // VFW_E_NO_SINK
      {static_cast<INT32>(0x80040215u), "A required interface has not been implemented."},  // VFW_E_NO_INTERFACE
      {static_cast<INT32>(0x80040216u), "An object or name was not found."},  // VFW_E_NOT_FOUND
      {static_cast<INT32>(0x80040217u), "No combination of intermediate filters could be found to make the connection."},  // VFW_E_CANNOT_CONNECT
      {static_cast<INT32>(0x80040218u), "No combination of filters could be found to render the stream."},  // VFW_E_CANNOT_RENDER
      {static_cast<INT32>(0x80040219u), "Could not change formats dynamically."},  // VFW_E_CHANGING_FORMAT
      {static_cast<INT32>(0x8004021Au), "No color key has been set."},  // VFW_E_NO_COLOR_KEY_SET
      {static_cast<INT32>(0x8004021Bu), "Current pin connection is not using the IOverlay transport."},  // VFW_E_NOT_OVERLAY_CONNECTION
      {static_cast<INT32>(0x8004021Cu), "Current pin connection is not using the IMemInputPin transport."},  // VFW_E_NOT_SAMPLE_CONNECTION
      {static_cast<INT32>(0x8004021Du), "Setting a color key would conflict with the palette already set."},  // VFW_E_PALETTE_SET
      {static_cast<INT32>(0x8004021Eu), "Setting a palette would conflict with the color key already set."},  // VFW_E_COLOR_KEY_SET
      {static_cast<INT32>(0x8004021Fu), "No matching color key is available."},  // VFW_E_NO_COLOR_KEY_FOUND
      {static_cast<INT32>(0x80040220u), "No palette is available."},  // VFW_E_NO_PALETTE_AVAILABLE
      {static_cast<INT32>(0x80040221u), "Display does not use a palette."},  // VFW_E_NO_DISPLAY_PALETTE
      {static_cast<INT32>(0x80040222u), "Too many colors for the current display settings."},  // VFW_E_TOO_MANY_COLORS
      {static_cast<INT32>(0x80040223u), "The state changed while waiting to process the sample."},  // VFW_E_STATE_CHANGED
      {static_cast<INT32>(0x80040224u), "The operation could not be performed because the filter is not stopped."},  // VFW_E_NOT_STOPPED
      {static_cast<INT32>(0x80040225u), "The operation could not be performed because the filter is not paused."},  // VFW_E_NOT_PAUSED
      {static_cast<INT32>(0x80040226u), "The operation could not be performed because the filter is not running."},  // VFW_E_NOT_RUNNING
      {static_cast<INT32>(0x80040227u), "The operation could not be performed because the filter is in the wrong state."},  // VFW_E_WRONG_STATE
      {static_cast<INT32>(0x80040228u), "The sample start time is after the sample end time."},  // VFW_E_START_TIME_AFTER_END
      {static_cast<INT32>(0x80040229u), "The supplied rectangle is invalid."},  // VFW_E_INVALID_RECT
      {static_cast<INT32>(0x8004022Au), "This pin cannot use the supplied media type."},  // VFW_E_TYPE_NOT_ACCEPTED
      {static_cast<INT32>(0x8004022Bu), "This sample cannot be rendered."},  // VFW_E_SAMPLE_REJECTED
      {static_cast<INT32>(0x8004022Cu), "This sample cannot be rendered because the end of the stream has been reached."},  // VFW_E_SAMPLE_REJECTED_EOS
      {static_cast<INT32>(0x8004022Du), "An attempt to add a filter with a duplicate name failed."},  // VFW_E_DUPLICATE_NAME
      {static_cast<INT32>(0x8004022Eu), "A time-out has expired."},  // VFW_E_TIMEOUT
      {static_cast<INT32>(0x8004022Fu), "The file format is invalid."},  // VFW_E_INVALID_FILE_FORMAT
      {static_cast<INT32>(0x80040230u), "The list has already been exhausted."},  // VFW_E_ENUM_OUT_OF_RANGE
      {static_cast<INT32>(0x80040231u), "The filter graph is circular."},  // VFW_E_CIRCULAR_GRAPH
      {static_cast<INT32>(0x80040232u), "Updates are not allowed in this state."},  // VFW_E_NOT_ALLOWED_TO_SAVE
      {static_cast<INT32>(0x80040233u), "An attempt was made to queue a command for a time in the past."},  // VFW_E_TIME_ALREADY_PASSED
      {static_cast<INT32>(0x80040234u), "The queued command was already canceled."},  // VFW_E_ALREADY_CANCELLED
      {static_cast<INT32>(0x80040235u), "Cannot render the file because it is corrupt."},  // VFW_E_CORRUPT_GRAPH_FILE
      {static_cast<INT32>(0x80040236u), "An IOverlay advise link already exists."},  // VFW_E_ADVISE_ALREADY_SET
      {static_cast<INT32>(0x80040238u), "No full-screen modes are available."},  // VFW_E_NO_MODEX_AVAILABLE
      {static_cast<INT32>(0x80040239u), "This advise cannot be canceled because it was not successfully set."},  // VFW_E_NO_ADVISE_SET
      {static_cast<INT32>(0x8004023Au), "Full-screen mode is not available."},  // VFW_E_NO_FULLSCREEN
      {static_cast<INT32>(0x8004023Bu), "Cannot call IVideoWindow methods while in full-screen mode."},  // VFW_E_IN_FULLSCREEN_MODE
      {static_cast<INT32>(0x80040240u), "The media type of this file is not recognized."},  // VFW_E_UNKNOWN_FILE_TYPE
      {static_cast<INT32>(0x80040241u), "The source filter for this file could not be loaded."},  // VFW_E_CANNOT_LOAD_SOURCE_FILTER
      {static_cast<INT32>(0x80040243u), "A file appeared to be incomplete."},  // VFW_E_FILE_TOO_SHORT
      {static_cast<INT32>(0x80040244u), "The file's version number is invalid."},  // VFW_E_INVALID_FILE_VERSION
      {static_cast<INT32>(0x80040247u), "This file is corrupt: it contains an invalid class identifier."},  // VFW_E_INVALID_CLSID
      {static_cast<INT32>(0x80040248u), "This file is corrupt: it contains an invalid media type."},  // VFW_E_INVALID_MEDIA_TYPE
      {static_cast<INT32>(0x80040249u), "No time stamp has been set for this sample."},  // VFW_E_SAMPLE_TIME_NOT_SET
      {static_cast<INT32>(0x80040251u), "No media time was set for this sample."},  // VFW_E_MEDIA_TIME_NOT_SET
      {static_cast<INT32>(0x80040252u), "No media time format was selected."},  // VFW_E_NO_TIME_FORMAT_SET
      {static_cast<INT32>(0x80040253u), "Cannot change balance because audio device is monoaural only."},  // VFW_E_MONO_AUDIO_HW
      {static_cast<INT32>(0x80040255u), "Cannot play back the video stream: could not find a suitable decompressor."},  // VFW_E_NO_DECOMPRESSOR
      {static_cast<INT32>(0x80040256u), "Cannot play back the audio stream: no audio hardware is available, or the hardware is not supported."},  // VFW_E_NO_AUDIO_HARDWARE
      {static_cast<INT32>(0x80040259u), "Cannot play back the video stream: format 'RPZA' is not supported."},  // VFW_E_RPZA
      {static_cast<INT32>(0x8004025Bu), "DirectShow cannot play MPEG movies on this processor."},  // VFW_E_PROCESSOR_NOT_SUITABLE
      {static_cast<INT32>(0x8004025Cu), "Cannot play back the audio stream: the audio format is not supported."},  // VFW_E_UNSUPPORTED_AUDIO
      {static_cast<INT32>(0x8004025Du), "Cannot play back the video stream: the video format is not supported."},  // VFW_E_UNSUPPORTED_VIDEO
      {static_cast<INT32>(0x8004025Eu), "DirectShow cannot play this video stream because it falls outside the constrained standard."},  // VFW_E_MPEG_NOT_CONSTRAINED
      {static_cast<INT32>(0x8004025Fu), "Cannot perform the requested function on an object that is not in the filter graph."},  // VFW_E_NOT_IN_GRAPH
      {static_cast<INT32>(0x80040261u), "Cannot access the time format on an object."},  // VFW_E_NO_TIME_FORMAT
      {static_cast<INT32>(0x80040262u), "Could not make the connection because the stream is read-only and the filter alters the data."},  // VFW_E_READ_ONLY
      {static_cast<INT32>(0x80040264u), "The buffer is not full enough."},  // VFW_E_BUFFER_UNDERFLOW
      {static_cast<INT32>(0x80040265u), "Cannot play back the file: the format is not supported."},  // VFW_E_UNSUPPORTED_STREAM
      {static_cast<INT32>(0x80040266u), "Pins cannot connect because they don't support the same transport."},  // VFW_E_NO_TRANSPORT
      {static_cast<INT32>(0x80040269u), "The Video CD can't be read correctly by the device or the data is corrupt."},  // VFW_E_BAD_VIDEOCD
      {static_cast<INT32>(0x80040271u), "There is not enough video memory at this display resolution and number of colors. Reducing resolution might help."},  // VFW_E_OUT_OF_VIDEO_MEMORY
      {static_cast<INT32>(0x80040272u), "The video port connection negotiation process has failed."},  // VFW_E_VP_NEGOTIATION_FAILED
      {static_cast<INT32>(0x80040273u), "Either Microsoft® DirectDraw® has not been installed or the video card capabilities are not suitable. Make sure the display is not in 16-color mode."},  // VFW_E_DDRAW_CAPS_NOT_SUITABLE
      {static_cast<INT32>(0x80040274u), "No video port hardware is available, or the hardware is not responding."},  // VFW_E_NO_VP_HARDWARE
      {static_cast<INT32>(0x80040275u), "No capture hardware is available, or the hardware is not responding."},  // VFW_E_NO_CAPTURE_HARDWARE
      {static_cast<INT32>(0x80040276u), "This user operation is inhibited by DVD content at this time."},  // VFW_E_DVD_OPERATION_INHIBITED
      {static_cast<INT32>(0x80040277u), "This operation is not permitted in the current domain."},  // VFW_E_DVD_INVALIDDOMAIN
      {static_cast<INT32>(0x80040278u), "Requested button is not available."},  // VFW_E_DVD_NO_BUTTON
      {static_cast<INT32>(0x80040279u), "DVD-Video playback graph has not been built yet."},  // VFW_E_DVD_GRAPHNOTREADY
      {static_cast<INT32>(0x8004027Au), "DVD-Video playback graph building failed."},  // VFW_E_DVD_RENDERFAIL
      {static_cast<INT32>(0x8004027Bu), "DVD-Video playback graph could not be built due to insufficient decoders."},  // VFW_E_DVD_DECNOTENOUGH
      {static_cast<INT32>(0x8004028Bu), "The DVD Navigator is not in karaoke mode."},  // VFW_E_DVD_NOT_IN_KARAOKE_MODE
      {static_cast<INT32>(0x8004028Eu), "Frame stepping is not supported."},  // VFW_E_FRAME_STEP_UNSUPPORTED
      {static_cast<INT32>(0x80040293u), "Pin is already blocked on the calling thread."},  // VFW_E_PIN_ALREADY_BLOCKED_ON_THIS_THREAD
      {static_cast<INT32>(0x80040294u), "Pin is already blocked on another thread."},  // VFW_E_PIN_ALREADY_BLOCKED
      {static_cast<INT32>(0x800403F2u), "A registry entry is corrupt."},  // VFW_E_BAD_KEY
      {static_cast<INT32>(0x0004022Du), "An attempt to add a filter with a duplicate name succeeded with a modified name."},  // VFW_S_DUPLICATE_NAME
      {static_cast<INT32>(0x00040237u), "The state transition is not complete."},  // VFW_S_STATE_INTERMEDIATE
      {static_cast<INT32>(0x00040242u), "Some of the streams in this movie are in an unsupported format."},  // VFW_S_PARTIAL_RENDER
      {static_cast<INT32>(0x00040245u), "The file contained some property settings that were not used."},  // VFW_S_SOME_DATA_IGNORED
      {static_cast<INT32>(0x00040246u), "Some connections failed and were deferred."},  // VFW_S_CONNECTIONS_DEFERRED
      {static_cast<INT32>(0x00040250u), "The resource specified is no longer needed."},  // VFW_S_RESOURCE_NOT_NEEDED
      {static_cast<INT32>(0x00040254u), "Could not connect with the media type in the persistent graph."},  // VFW_S_MEDIA_TYPE_IGNORED
      {static_cast<INT32>(0x00040257u), "Cannot play back the video stream: could not find a suitable renderer."},  // VFW_S_VIDEO_NOT_RENDERED
      {static_cast<INT32>(0x00040258u), "Cannot play back the audio stream: could not find a suitable renderer."},  // VFW_S_AUDIO_NOT_RENDERED
      {static_cast<INT32>(0x0004025Au), "Cannot play back the video stream: format 'RPZA' is not supported."},  // VFW_S_RPZA
      {static_cast<INT32>(0x00040260u), "The value returned had to be estimated. Its accuracy can't be guaranteed."},  // VFW_S_ESTIMATED
      {static_cast<INT32>(0x00040263u), "This success code is reserved for internal purposes within DirectShow."},  // VFW_S_RESERVED
      {static_cast<INT32>(0x00040267u), "The stream was turned off."},  // VFW_S_STREAM_OFF
      {static_cast<INT32>(0x00040268u), "The filter is active, but cannot deliver data. See IMediaFilter::GetState in your SDK."},  // VFW_S_CANT_CUE
      {static_cast<INT32>(0x00040270u), "The sample had a start time but not a stop time. In this case, the stop time that is returned is set to the start time plus one."},  // VFW_S_NO_STOP_TIME
  };
  // Handed out by reference because the class cannot be copied. The object lives until static
  // destruction at program exit, so a caller may keep the reference and must not delete it.
  return s_table;
}

// This is a table of its own because its key 0 is just a slot, not the HRESULT 0. Inside the
// DirectShow table it would be found for code 0, and success would be reported as an unknown
// error. As it is, code 0 misses there and gets the system's text.
const CZRStringDepository& GetHResultDefaultTextTable() {
  static const CZRStringDepository s_table{
      {0, "Unknown error occurred."},
  };
  return s_table;
}

namespace {
// Built while the program starts, like every table.
[[maybe_unused]] const CZRStringDepository& g_hresultTextsAtStartup = GetHResultTextTable();
// Binding these references calls the two functions during static initialisation, so the tables
// exist before main starts. If an initialiser elsewhere calls one of the functions earlier, the
// table is built at that moment and the reference here just binds to it, so the order of
// initialisation between source files does not matter.
[[maybe_unused]] const CZRStringDepository& g_defaultTextAtStartup = GetHResultDefaultTextTable();
}  // namespace

// Tries the sources in a fixed order: DirectShow table, system message table, default sentence.
// For 0x80040216 the first answers; for 0x80070002 the first misses and the system answers; for
// 0x12345678 both miss, and the flag chooses between "Unknown error occurred." and an empty text.
// An empty result therefore tells a caller that passed FALSE to supply its own wording.
CString GetHResultText(HRESULT hr, BOOL bDefaultText) {
  CString text;
  // A hit leaves at once, so these texts are neither cut nor trimmed and do not depend on
  // bDefaultText. Lookup is used instead of GetString because a miss is the normal case for other
  // facilities, and GetString would throw on it.
  if (GetHResultTextTable().Lookup(hr, text)) return text;

  char buffer[kSystemTextSize];
  // An empty buffer is the mark for "no text found" that is tested further down. FormatMessageA
  // reports an unknown code by returning 0, and without this byte that test would then read
  // uninitialised stack memory.
  buffer[0] = 0;
  // The whole HRESULT goes to the system, FACILITY_WIN32 codes included.
  if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, static_cast<DWORD>(hr), 0, buffer, kSystemTextSize,
                      nullptr) &&
      GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    // A text longer than the buffer is shown shortened: as many whole characters as fit.
    LPSTR whole = nullptr;
    // Second attempt, made only after the first failed for lack of room. With
    // FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the memory itself and stores its
    // address through the buffer argument, hence the address of the pointer and the cast; the size
    // argument is then a minimum, and 0 asks for nothing special. If this call fails too, the copy
    // is skipped.
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, static_cast<DWORD>(hr),
                       0, reinterpret_cast<LPSTR>(&whole), 0, nullptr) &&
        whole) {
      // n is first the number of bytes that fit, at most 399, and whole[n] is the first byte left
      // out. If that byte has the form 10xxxxxx it continues a UTF-8 character, so n steps back to
      // that character's lead byte, which is then left out as well. With 398 letters followed by
      // C3 A9, n starts at 399 on A9, moves to 398 on C3 and stops, keeping the 398 letters. With
      // 397 letters before the same character, whole[399] is the carriage return, so n stays 399
      // and the character survives. A shorter text stops at its terminator.
      size_t n = strnlen(whole, kSystemTextSize - 1);
      while (n > 0 && (static_cast<unsigned char>(whole[n]) & 0xC0) == 0x80) --n;
      // Overwrites from the start whatever the failed first call may have left in the buffer.
      memcpy(buffer, whole, n);
      // memcpy copied no terminator. Since n is at most 399, this write stays inside the array.
      buffer[n] = 0;
    }
    // The memory comes from the system's local heap, so LocalFree is the matching release. It
    // stands outside the block above so that it also runs when that call reported failure but had
    // set the pointer, and it must come after the copy.
    if (whole) LocalFree(whole);
  }
  // Guarantees a terminated string on every path, including a first call that failed and left the
  // buffer partly written. A text that fits has its terminator at index 399 or earlier, so nothing
  // of it is lost.
  buffer[kSystemTextSize - 1] = 0;

  // E_FAIL has no entry in the DirectShow table, so it gets this far, and the system does have a
  // text for it. That text says no more than that something failed, so a caller that declined
  // default texts gets an empty one. With the flag TRUE the system's sentence is kept.
  if (!bDefaultText && hr == E_FAIL) return CString();
  // Key 0 is the one entry of the default table, so GetString cannot throw here.
  if (buffer[0] == 0) return bDefaultText ? GetHResultDefaultTextTable().GetString(0) : CString();
  // The failed Lookup left text empty. The assignment copies the characters, which is needed
  // because the buffer ends with this call.
  text = buffer;
  // System messages end in a carriage return and line feed, which would show up in a dialog or log
  // line. Trimming works on both ends and comes after the cut, so leading blanks use up room: 390
  // spaces and 100 letters are cut to 399 bytes and leave 9 letters.
  text.Trim(" \t\n\v\f\r");
  return text;
}
