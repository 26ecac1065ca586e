// The conversion object's progress, graph events, notifications and positions.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "graph/trace.h"
#include "objects/convert.h"
#include "objects/media_object_helpers.h"
#include "objects/object_slots.h"
#include "win32/text.h"

using zrmm::Self;

namespace {

// Reported as the conversion's error when the disc is ejected, since that event brings no HRESULT
// of its own in this handler.
constexpr HRESULT kReadFault = HRESULT(0x8007001E);  // HRESULT_FROM_WIN32(ERROR_READ_FAULT)
// The presses one menu may take before a title plays: a button for each of a menu's 36 and each
// press told by a few events.
constexpr ULONG kPressesPerMenu = 36 * 4;

// DVD domains of IDvdInfo2::GetCurrentDomain.
enum : LONG { kFirstPlay = 1, kVideoManagerMenu = 2, kVideoTitleSetMenu = 3, kTitle = 4, kStop = 5 };

}  // namespace

// ---- notifications ----

void CzrmmConvert::Notify(LONG code, LPARAM lParam) {
  // The window belongs to the client and may be destroyed at any time, so it is tested on each
  // call. Without a live window the call ends here, before Error() runs as well.
  if (!m_notifyWindow || !IsWindow(m_notifyWindow)) return;
  // Error() runs before the message goes out, so what it records is in place while the window
  // handles the abort.
  if (code == zrmmConvert_Notify_ErrorAbort) Error(HRESULT(lParam));
  // SendMessageW returns only after the window procedure has run. The client can call back into
  // this object from there, even to stop the conversion, so callers must test Converting() again
  // after a Notify before they go on.
  SendMessageW(m_notifyWindow, m_notifyMessage, WPARAM(code), lParam);
}

// The record lives on this stack frame and is passed by address. That works because Notify sends
// synchronously; a posted message would leave a dangling pointer. A receiver that wants to keep
// the event must copy it.
void CzrmmConvert::NotifyMediaEvent(LONG code, LONG_PTR p1, LONG_PTR p2) {
  zrmmMediaEvent record{code, LONG(p1), LONG(p2)};
  Notify(zrmmConvert_Notify_MediaEvent, reinterpret_cast<LPARAM>(&record));
}

// ---- the graph builder's event contract ----

HRESULT CzrmmConvert::OnEventsBegin(LONG*) { return 0; }
HRESULT CzrmmConvert::OnEventsEnd(LONG*) { return 0; }

// Progress is polled: each tick compares the graph's position with the last reported percentage,
// whatever the timer's id.
HRESULT CzrmmConvert::OnTimer(UINT_PTR) {
  UpdateProgress();
  return 0;
}

// Takes each graph event through the same steps: trace and log it, rewrite a false AVI error,
// forward it to the client's window, then act on it. The cases that end a conversion test
// Converting() themselves, as events also arrive when none is running.
HRESULT CzrmmConvert::OnMediaEvent(LONG code, LONG_PTR p1, LONG_PTR p2, LONG*) {
  unsigned self = Self(this);
  if (code != EC_CLOCK_CHANGED && code != EC_PAUSED)
    Trace("\nCzrmmConvert::OnMediaEvent(%s, 0x%X, 0x%X)", MediaEventName(code), unsigned(p1), unsigned(p2));
  if (LogFlags() & zrmmLogFile_GraphEvents) {
    char title[64];
    snprintf(title, sizeof title, "zrmmConvert (0x%.8X) event", self);
    m_builder->GetLogFile()->WriteEvent(std::u16string(title, title + strlen(title)).c_str(), code, p1, p2);
  }
  // The format error an AVI with DivX or XviD video often ends in after its last frame; before
  // the end it stays an error.
  if (Converting() && zrmm::IsAviEndFormatError(m_builder, code, p1)) {
    // The rewrite comes before the forwarding and the switch, so the client sees a normal
    // completion too, and the EC_COMPLETE case below runs with a zero parameter.
    code = EC_COMPLETE;
    p1 = p2 = 0;
  }
  // The client gets the event before the object acts on it, so it sees EC_COMPLETE ahead of the
  // Complete notification. Its handler may stop the conversion, which is why the cases below ask
  // Converting() only afterwards.
  NotifyMediaEvent(code, p1, p2);
  switch (code) {
    case EC_COMPLETE:
      // An empty title list on a DVD source means that no title was ever entered. The list must be
      // read here, because TearDownGraph clears it.
      if (Converting() && m_builder->HasDvdNavigator() == S_OK && m_visitedTitles.empty()) {
        // The disc stopped in its first play or its menus: nothing of a title was converted.
        Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) EC_COMPLETE before any title... stopping\n", self);
        EndWithoutTitle(u"The disc plays no title: its first play and menus end before any title.");
      } else if (Converting()) {
        Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) EC_COMPLETE... stopping\n", self);
        CompleteConversion(p1);
      }
      break;
    case EC_ERRORABORT:
    case EC_STREAM_ERROR_STOPPED:
    case EC_DVD_DISC_EJECTED:
      // A stream stopped by an error would leave the target without it (a video decoder that
      // lost the rest of its video): the conversion fails rather than completes.
      if (Converting()) {
        // For the two stream errors p1 holds the HRESULT; for an ejected disc the read fault
        // stands in.
        HRESULT reason = code == EC_DVD_DISC_EJECTED ? kReadFault : HRESULT(p1);
        if (code == EC_ERRORABORT)
          Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) EC_ERRORABORT (0x%.8X)... stopping\n", self,
              unsigned(p1));
        else if (code == EC_STREAM_ERROR_STOPPED)
          Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) EC_STREAM_ERROR_STOPPED (0x%.8X)... stopping\n", self,
              unsigned(p1));
        else
          Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) EC_DVD_DISC_EJECTED.. stopping\n", self);
        // Sends the last progress while the conversion still counts as running. The client may
        // stop it in that handler, so the state is tested again before the teardown.
        UpdateProgress();
        if (Converting()) {
          // The order matters: the error is stored first so that it can be read from any later
          // notification, the graph is stopped before the target file is removed, and the client
          // is told last.
          m_convertError = reason;
          TearDownGraph();
          RemoveUnfinishedTarget(reason);
          Notify(zrmmConvert_Notify_ErrorAbort, LPARAM(reason));
        }
      }
      break;
    case EC_STREAM_ERROR_STILLPLAYING:
      // Damage the graph went on after: the conversion completes, with the first such cause as
      // ConvertError.
      if (Converting() && FAILED(HRESULT(p1)) && SUCCEEDED(m_convertError)) {
        Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) EC_STREAM_ERROR_STILLPLAYING (0x%.8X)... going on\n",
            self, unsigned(p1));
        m_convertError = HRESULT(p1);
      }
      break;
    case EC_DVD_DOMAIN_CHANGE:
    case EC_DVD_TITLE_CHANGE:
    case EC_DVD_CHAPTER_START:
    case EC_DVD_BUTTON_CHANGE:
    case EC_DVD_VALID_UOPS_CHANGE:
    case EC_DVD_PLAYBACK_STOPPED:
      // These events only trigger a fresh look at the navigator. Its present domain, title and
      // chapter decide what happens, not the event's parameters, which may be out of date by now.
      Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) checking dvd state\n", self);
      // Must come before the check below, which sees only the present place and would miss a title
      // that was entered and left before this event was handled.
      if (code == EC_DVD_TITLE_CHANGE) NoteTitleLeft(ULONG(p1));
      CheckDVDTitleAndChapter();
      break;
    case EC_DVD_STILL_ON:
      Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) dvd still on... calling still off\n", self);
      // A still would hold the disc until a viewer moves on, and a conversion has no viewer.
      m_builder->DvdStillOff();
      break;
    case EC_DVD_NO_FP_PGC:
      // The disc has no first play program to start it, so playback is sent to title 1 directly.
      if (Converting()) {
        Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) dvd no fp pgc... playing title 1\n", self);
        m_builder->DvdPlayTitle(1);
      }
      break;
    default:
      break;
  }
  return 1;
}

// ---- progress ----

HRESULT CzrmmConvert::GetStopPosition(double* seconds) {
  // An AVI with DivX video has its stop time set through the sync stop time, as in
  // put_SelectionEnd, so it is read back from there. A negative value or a failed call falls
  // through to the graph's own stop time.
  if (m_builder->IsAviDivXSource() == S_OK) {
    double stop = -1;
    if (SUCCEEDED(m_builder->GetSyncStopTime(&stop)) && stop >= 0) {
      *seconds = stop;
      return S_OK;
    }
  }
  return m_builder->GetStopTime(seconds);
}

// Works out the percentage and notifies the client only when it moves. A DVD is measured within
// its current title; other sources are measured from m_progressStart to the stop position.
void CzrmmConvert::UpdateProgress() {
  if (!Converting()) return;
  if (m_builder->HasDvdNavigator() != S_OK) {
    GraphPositionInfo info{};
    info.duration = -1;
    if (FAILED(m_builder->GetCurrentPosition(&info))) return;
    double stop = 0;
    // With no stop position the whole duration serves as the end; if that fails too, nothing is
    // reported on this tick.
    if (FAILED(GetStopPosition(&stop)) && FAILED(get_Duration(&stop))) return;
    double d = std::max(0.0, info.position - m_progressStart);
    double e = std::max(0.0, stop - m_progressStart);
    // With a start of 10 s, a stop of 110 s and a position of 35 s, d is 25 and e is 100, giving
    // 25 at scalar 1 and 2500 at scalar 100. The min keeps a position past the stop from exceeding
    // the full value, and an empty range gives 0.
    LONG p = e > 0 ? LONG(m_percentScalar * (std::min(d, e) * 100.0) / e) : 0;
    // Only a rise is reported, so a position that slips back never lowers the client's progress.
    if (p > m_percent) {
      m_percent = p;
      Notify(zrmmConvert_Notify_Progress, p);
    }
    return;
  }
  // Until a title has been entered, the position belongs to the first play or a menu and says
  // nothing about the conversion.
  if (m_visitedTitles.empty()) return;
  GraphPositionInfo position{}, total{};
  if (FAILED(m_builder->DvdGetCurrentPosition(&position)) || FAILED(m_builder->DvdGetDuration(&total)) ||
      total.duration == 0)
    return;
  LONG p = std::min<LONG>(100, LONG(m_percentScalar * (position.position * 100.0) / total.duration));
  // Unlike above, a fall is reported too, because the position starts again with each title.
  if (p != m_percent) {
    m_percent = p;
    Notify(zrmmConvert_Notify_Progress, p);
  }
}

void CzrmmConvert::CompleteConversion(LONG_PTR lParam) {
  if (!Converting()) return;
  // Polling may have stopped short of the end, so the full value is sent outright: 1000 for a
  // scalar of 10.
  m_percent = m_percentScalar * 100;
  Notify(zrmmConvert_Notify_Progress, m_percent);
  // The client may have stopped the conversion while handling that progress message; then no
  // Complete follows.
  if (!Converting()) return;
  TearDownGraph();
  // A damaged source's cause is readable while Complete is received.
  NoteDamagedSource();
  Notify(zrmmConvert_Notify_Complete, LPARAM(lParam));
}

void CzrmmConvert::EndAtStreamsEnd() {
  // As at the end of the disc: the navigator ends its streams (at the title entered again it has
  // already), what it read before goes on to the target, and their end (EC_COMPLETE) completes
  // the conversion. A navigator that cannot stop is stopped with the graph.
  Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) waiting for the end of the streams\n", Self(this));
  // On success nothing more happens here: the conversion stays running until EC_COMPLETE arrives
  // through OnMediaEvent.
  if (FAILED(m_builder->DvdStopNavigation())) CompleteConversion(0);
}

void CzrmmConvert::ResetProgress() {
  if (!Converting()) return;
  m_percent = 0;
  Notify(zrmmConvert_Notify_Progress, 0);
}

// Records where the graph stands as the zero point for UpdateProgress and GetRunningBitRate. If
// the position cannot be read, both count from 0.
void CzrmmConvert::MarkProgressStart() {
  m_percent = 0;
  m_progressStart = 0;
  GraphPositionInfo info{};
  info.duration = -1;
  if (SUCCEEDED(m_builder->GetCurrentPosition(&info))) m_progressStart = info.position;
}

// A target file that the disk could not take whole is no media file: it goes.
void CzrmmConvert::RemoveUnfinishedTarget(HRESULT reason) {
  const bool full = reason == HRESULT_FROM_WIN32(ERROR_DISK_FULL) || reason == HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL) ||
                    reason == HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE) || reason == STG_E_MEDIUMFULL;
  // Only a named file target is ever removed, and only for a reason that means the medium or the
  // file size limit was reached; after other errors the partial file stays.
  if (!full || m_targetKind != zrmmConvert_Target_File || !m_targetName || !*m_targetName) return;
  const std::string path = win32::Utf16ToUtf8(std::u16string(m_targetName, SysStringLen(m_targetName)));
  struct stat st{};
  // The regular file test keeps a device node or directory of that name from being unlinked. A
  // failed removal is silent.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
    Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) removed the unfinished target\n", Self(this));
}

// Flushes and stops the graph, then clears the per-conversion state. It returns S_OK at once when
// nothing is running. The state becomes Stopped only after Stop succeeds: a failed Run or Stop
// returns early and leaves the state and the title list as they were.
HRESULT CzrmmConvert::TearDownGraph() {
  if (!Converting()) return S_OK;
  unsigned self = Self(this);
  Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) closing sync filters\n", self);
  OAFilterState state = 0;
  // Object targets and network sinks skip the closing of the sync filters and go straight to the
  // stop.
  if (m_targetKind != zrmmConvert_Target_Object && m_builder->IsNetworkSinkFilter(m_sink) != S_OK) {
    m_builder->GetState(5000, &state);
    // Data does not flow on through a paused graph, so it is set running before the gates are
    // released and the sync filters closed.
    if (state == State_Paused) {
      HRESULT hr = m_builder->Run();
      if (FAILED(hr)) return hr;
    }
    m_builder->ReleaseSampleGates();
    m_builder->CloseSyncFilters();
  }
  Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) stopping graph\n", self);
  HRESULT hr = m_builder->Stop();
  if (FAILED(hr)) return hr;
  // Stop may still be under way when it returns; this waits up to 5 seconds for it to settle
  // before the state is reset.
  m_builder->GetState(5000, &state);
  m_visitedTitles.clear();
  m_titleTick = GetTickCount();
  m_menuPresses = 0;
  m_dvdTitle = m_dvdChapter = 0;
  m_state = zrmmConvert_State_Stopped;
  m_builder->KillTimer(1);
  return S_OK;
}

// Decides from the navigator's present place whether to go on, press a menu button or end. It can
// run many times for the same place, since several kinds of event lead here.
void CzrmmConvert::CheckDVDTitleAndChapter() {
  if (!Converting()) return;
  unsigned self = Self(this);
  DVD_DOMAIN domain{};
  m_builder->DvdGetCurrentDomain(&domain);
  Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) GetDvdDomain = %d\n", self, int(domain));
  switch (LONG(domain)) {
    case kFirstPlay:
    case kTitle: {
      ULONG title = 0, chapter = 0;
      m_builder->DvdGetCurrentLocation(&title, &chapter);
      Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) GetDvdTitleAndChapter = %d, %d\n", self, int(title),
          int(chapter));
      Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) current title and chapter = %d, %d\n", self,
          int(m_dvdTitle), int(m_dvdChapter));
      // Must be worked out before m_dvdTitle and m_dvdChapter are overwritten below.
      bool changed = title != m_dvdTitle || chapter != m_dvdChapter;
      // Reaching a title gives the next run of menus its full allowance of presses again.
      if (title != 0) m_menuPresses = 0;
      if (title == m_dvdTitle) {
        // A step back within the same title counts as a loop only after more than 10 seconds at
        // the last place. Going from chapter 5 to 1 after 12 s ends the conversion; after 3 s it
        // is just noted as the new place. The unsigned subtraction stays right when the tick count
        // wraps.
        if (chapter != 0 && chapter < m_dvdChapter && GetTickCount() - m_titleTick > 10000) {
          Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) repeated chapter... stopping\n", self);
          EndAtStreamsEnd();
        }
      } else if (title == 0) {
        ResetProgress();
      } else if (std::find(m_visitedTitles.begin(), m_visitedTitles.end(), LONG(title)) == m_visitedTitles.end()) {
        Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) adding new title to list\n", self);
        // A first visit is listed and progress starts again from 0, so a disc that plays several
        // titles runs through the percentage once for each.
        m_visitedTitles.push_back(LONG(title));
        ResetProgress();
      } else {
        // Coming back to a listed title means the disc has looped: with titles 1, 2, 1 the
        // conversion ends at the second entry into title 1.
        Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) title repeated... stopping\n", self);
        EndAtStreamsEnd();
      }
      if (changed) m_titleTick = GetTickCount();
      m_dvdTitle = title;
      m_dvdChapter = chapter;
      break;
    }
    case kVideoManagerMenu:
    case kVideoTitleSetMenu: {
      // Forgetting the place makes a return from the menu count as a new entry. Title 3, menu,
      // title 3 then reaches the repeated title branch instead of looking like an unchanged title.
      m_dvdTitle = m_dvdChapter = 0;
      ULONG uops = 0;
      m_builder->DvdGetCurrentUOPS(&uops);
      Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) GetDvdValidUOPS = 0x%.8X\n", self, unsigned(uops));
      // With this bit set no button is pressed for now; a later change of the valid operations
      // raises an event that leads back here.
      if (uops & 0x20000) break;
      ULONG button = 0;
      m_builder->DvdGetCurrentButton(&button);
      Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) GetDvdCurrentButton = %d\n", self, int(button));
      if (button == 0) break;
      // Menus whose buttons lead from menu to menu and never to a title: past what the disc's own
      // menus can take, the conversion ends with an error rather than pressing on for ever.
      if (++m_menuPresses > kPressesPerMenu * (m_builder->DvdMenuChains() + 1)) {
        Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) %u buttons pressed and no title reached... stopping\n",
            self, unsigned(m_menuPresses - 1));
        EndWithoutTitle(u"The disc's menus lead to no title: their buttons only lead from menu to menu.");
        break;
      }
      m_builder->DvdActivateButton();
      break;
    }
    case kStop:
      // The navigator reads ahead of the streams: it ends them at the stop, and what it read
      // before is still on its way to the target. Their end (EC_COMPLETE) completes the
      // conversion.
      Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) dvd stop domain... waiting for the end of the streams\n",
          self);
      break;
    default:
      break;
  }
}

// Lists a title whose change event was handled only after the navigator had moved on. Otherwise a
// short title could go unnoticed, and the end of the disc would be taken for one without any
// title. Once listed, entering it again ends the conversion.
void CzrmmConvert::NoteTitleLeft(ULONG title) {
  if (!Converting() || title == 0 ||
      std::find(m_visitedTitles.begin(), m_visitedTitles.end(), LONG(title)) != m_visitedTitles.end())
    return;
  DVD_DOMAIN domain{};
  ULONG now = 0, chapter = 0;
  m_builder->DvdGetCurrentDomain(&domain);
  // Outside the title domain now stays 0, which never equals the title asked about, so the title
  // is listed as left.
  if (LONG(domain) == kTitle) m_builder->DvdGetCurrentLocation(&now, &chapter);
  if (now == title) return;  // still there: the place now counts it
  Log(zrmmLogFile_GeneralInfo, u"zrmmConvert (0x%.8X) title %d already left... adding it to list\n", Self(this),
      int(title));
  m_visitedTitles.push_back(LONG(title));
}

// Ends the conversion as a failure with a stated cause. Both callers get here while converting,
// and the teardown comes before the client hears of the abort.
void CzrmmConvert::EndWithoutTitle(const char16_t* cause) {
  m_convertError = VFW_E_DVD_INVALIDDOMAIN;
  TearDownGraph();
  Error(VFW_E_DVD_INVALIDDOMAIN, cause);
  Notify(zrmmConvert_Notify_ErrorAbort, LPARAM(VFW_E_DVD_INVALIDDOMAIN));
}

HRESULT CzrmmConvert::GetRunningBitRate(LONG* bitRate) {
  GraphPositionInfo info{};
  info.duration = -1;
  HRESULT hr = m_builder->GetCurrentPosition(&info);
  if (FAILED(hr)) return hr;
  // The rate is taken over media time converted since the start, not over the time the conversion
  // has taken.
  double elapsed = info.position - m_progressStart;
  LONGLONG written = 0;
  hr = m_builder->GetSinkOutputSize(m_sink ? m_sink : m_mux, &written);
  if (FAILED(hr)) return hr;
  // No media time has passed, so a division is impossible: the rate is the largest LONG if bytes
  // were written already, otherwise 0.
  if (elapsed <= 0) {
    *bitRate = written > 0 ? 2147483647 : 0;
    return S_OK;
  }
  // 1,500,000 bytes over 10 s of media give 1,200,000 bits per second. The cap keeps a huge rate
  // from overflowing LONG.
  double rate = double(written) * 8 / elapsed;
  *bitRate = rate >= 2147483647.0 ? 2147483647 : LONG(rate);
  return S_OK;
}

// ---- positions and estimates ----

STDMETHODIMP CzrmmConvert::get_Duration(double* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = 0;
  if (!m_source || !m_mux) return Error(E_NOTIMPL);
  HRESULT hr;
  if (m_builder->IsDvdNavigator(m_source) == S_OK) {
    GraphPositionInfo info{};
    info.duration = -1;
    hr = m_builder->GetMediaDuration(&info);
    // A navigator's duration needs converting before it is handed out; on failure the result stays
    // at the 0 set above.
    if (SUCCEEDED(hr)) *pVal = m_builder->ConvertDvrPosition(info.duration);
  } else {
    hr = m_builder->GetDuration(pVal);
  }
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmConvert::get_SelectionStart(double* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = m_selectionStart;
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_SelectionStart(double newVal) {
  if (!m_source || !m_mux) return Error(E_NOTIMPL);
  if (m_builder->IsUnseekableSource(m_source) == S_OK) return E_NOTIMPL;
  if (m_builder->IsDvdNavigator(m_source) == S_OK) return Error(E_NOTIMPL);
  // The seek comes first and m_selectionStart is set only after it succeeds, so get_SelectionStart
  // keeps reporting the last position the graph accepted.
  HRESULT hr = m_builder->SetCurrentPosition(newVal);
  if (FAILED(hr)) return Error(hr);
  if (m_builder->IsAviDivXSource() == S_OK) m_builder->SetSyncStartTime(newVal);
  m_selectionStart = newVal;
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_SelectionEnd(double* pVal) {
  if (!pVal) return Error(E_POINTER);
  // A negative m_selectionEnd means that no end was set. The answer then comes from the graph's
  // stop position, and failing that from the duration. For a DVD the stored end is ignored.
  if (m_selectionEnd >= 0 && !(m_source && m_builder->IsDvdNavigator(m_source) == S_OK)) {
    *pVal = m_selectionEnd;
    return S_OK;
  }
  if (SUCCEEDED(GetStopPosition(pVal))) return S_OK;
  return get_Duration(pVal);
}

STDMETHODIMP CzrmmConvert::put_SelectionEnd(double newVal) {
  if (!m_source || !m_mux) return Error(E_NOTIMPL);
  if (m_builder->IsUnseekableSource(m_source) == S_OK || m_builder->IsDvdNavigator(m_source) == S_OK)
    return Error(E_NOTIMPL);
  // Picks the same clock that GetStopPosition reads, so the end set here is the one progress is
  // measured against.
  HRESULT hr = m_builder->IsAviDivXSource() == S_OK ? m_builder->SetSyncStopTime(newVal) : m_builder->SetStopTime(newVal);
  if (FAILED(hr)) return Error(hr);
  m_selectionEnd = newVal;
  return S_OK;
}

STDMETHODIMP CzrmmConvert::EstimateOutputBitRate(LONG* pBitRate) {
  if (!pBitRate) return Error(E_POINTER);
  *pBitRate = 0;
  if (!m_source || !m_mux) return Error(E_NOTIMPL);
  // While converting, the measured rate is preferred; the builder's estimate serves before the
  // start or when measuring fails.
  if (Converting() && SUCCEEDED(GetRunningBitRate(pBitRate))) return S_OK;
  LONGLONG rate = 0;
  HRESULT hr = m_builder->EstimateBitRate(m_avMux ? m_avMux : m_mux, &rate);
  if (FAILED(hr)) return Error(hr);
  *pBitRate = LONG(std::min<LONGLONG>(rate, 2147483647));
  return S_OK;
}

STDMETHODIMP CzrmmConvert::EstimateOutputSize(double Duration, double* pSize) {
  if (!pSize) return Error(E_POINTER);
  *pSize = 0;
  double seconds = Duration;
  // A negative duration asks for the size of the current selection, from m_selectionStart to
  // get_SelectionEnd.
  if (Duration < 0) {
    double end = 0;
    HRESULT hr = get_SelectionEnd(&end);
    if (FAILED(hr)) return hr;
    seconds = end - m_selectionStart;
  }
  LONG rate = 0;
  // The size is rate times seconds over 8, cut to whole bytes: 1,000,000 bits per second for 60 s
  // give 7,500,000. During a conversion the rate is the measured one, so the answer shifts as it
  // runs.
  HRESULT hr = EstimateOutputBitRate(&rate);
  if (FAILED(hr)) return hr;
  *pSize = double(LONGLONG(double(rate) * seconds * 0.125));
  return S_OK;
}
