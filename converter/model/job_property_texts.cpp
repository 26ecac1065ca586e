// What a standard job shows in the task lists at each stage of its life, the record it appends
// to the conversion log, and the deletion of what a failed run wrote.
#include "model/standard_job.h"

#include <afxtime.h>

#include "core/file_utility.h"
#include "core/verprobe.h"
#include "engine/converter.h"
#include "engine/media_info.h"
#include "model/overwrite_settings.h"
#include "model/source_info.h"
#include "storage/log_file.h"
#include "text/string_depository.h"
#include "text/value_format.h"

namespace qv_job_texts {

// Entries 2 and 3 are time patterns for CTime::Format; the others are printf patterns, whose
// arguments in AppendConversionLogRecord must match them in order and type.
const CZRStringDepository& LogFormats() {
  static const CZRStringDepository formats{{0, "Source File Name: %s\nTarget File Name: %s\nStatus: %s\n"},
                                           {1, "Bit-Rate = %g Kb/second\n"},
                                           {2, "Start Time: %I:%M:%S %p\n"},
                                           {3, "End Time: %I:%M:%S %p\n"},
                                           {4, "Total Conversion Time = %s\n"},
                                           {5, "Description: %s\n"}};
  return formats;
}

const CZRStringDepository& StreamKindTexts() {
  static const CZRStringDepository texts{{1, "/Audio"}, {2, "/Video"}};
  return texts;
}

// The status picture's animation frame, shared by every working job of the process.
int g_animationFrame = 0;
// GetTickCount value at the last frame step; GetStatusIndex changes it together with
// g_animationFrame.
DWORD g_animationTick = 0;

// Bit rates are reported in bits per second and shown in kilobits ("Kb") per second.
constexpr double kBitsPerKilobit = 1000.0;

// The total bit rate of a finished file as "%g Kb/second"; empty when it cannot be read.
CString MeasuredBitRate(LPCSTR path, LPCSTR format) {
  // The format must hold exactly one floating-point conversion. A total of 128000 gives "128
  // Kb/second" and 1411200 gives "1411.2 Kb/second". Nothing is caught here, so both callers wrap
  // the call in their own try block.
  SmartPtr<CZRMediaInfo> info = new CZRMediaInfo(TRUE);
  info->SetSourceFile(path);
  CString text;
  text.Format(format, info->GetTotalBitRate() / kBitsPerKilobit);
  return text;
}

}  // namespace qv_job_texts

using namespace qv_job_texts;

CString CQVCONVStandardJob::GetResultText() {
  // A skipped job is stored as stopped plus a detail, so the pair is tested before the plain
  // result table is asked.
  if (m_nResult == ResultStopped && m_nResultDetail == DetailSkipped) return "Skipped";
  return GetJobResultText(m_nResult);
}

CString CQVCONVStandardJob::GetContentsText() {
  CString text;
  if (m_sourceInfo->HasAudio()) text += StreamKindTexts().GetString(1);
  if (m_sourceInfo->HasVideo()) text += StreamKindTexts().GetString(2);
  // Each kind text brings its own leading slash, so "/Audio/Video" loses the first one and becomes
  // "Audio/Video". With no stream the text stays empty.
  if (!text.IsEmpty()) text.Delete(0, 1);
  return text;
}

int CQVCONVStandardJob::GetTypeIndex() {
  // The DVD test comes first because a DVD source with both streams would otherwise answer 2.
  if (m_sourceInfo->IsDVD()) return 4;
  const BOOL audio = m_sourceInfo->HasAudio(), video = m_sourceInfo->HasVideo();
  if (audio && video) return 2;
  if (audio) return 1;
  if (video) return 3;
  return -1;
}

int CQVCONVStandardJob::GetStatusIndex() {
  switch (m_nState) {
    case StateQueued:
      return 1;
    case StateWorking: {
      if (m_nWorkingState == WorkingPaused) return 8;
      const DWORD now = GetTickCount();
      // The frame is shared, so however many jobs ask, it steps at most once in more than 1000 ms
      // and all working rows show the same picture. The unsigned subtraction survives the wrap of
      // the tick count: from 4294967000 to 500 it gives 796, so the frame stays.
      if (now - g_animationTick > 1000) {
        g_animationFrame = (g_animationFrame + 1) % 4;
        g_animationTick = now;
      }
      // Frames 0 to 3 become picture indexes 2 to 5.
      return g_animationFrame + 2;
    }
    case StateCompleted:
      return m_nResult != ResultSucceeded ? 7 : 6;
    default:
      return 0;
  }
}

void CQVCONVStandardJob::InitProperties() {
  CZRPropertyBag& formats = GetPropertyFormats();
  AddString("name", GetDisplayName());
  formats.AddInt("name", 1);
  AddString("contents", GetContentsText());
  formats.AddInt("contents", 1);
  // Before a run this column holds the idle state text, not a number, hence text format 1 here and
  // not the progress bar format.
  AddString("percentage", GetJobStateText(StateIdle));
  formats.AddInt("percentage", 1);
  AddString("status", GetJobStateText(StateIdle));
  formats.AddInt("status", 1);
  const ULONGLONG size = m_sourceInfo->GetFileSize();
  AddString("src_size", size > 0 ? FormatByteSize(static_cast<LONGLONG>(size)) : CString());
  formats.AddInt("src_size", 1);
  AddInt("type_index", GetTypeIndex());
  formats.AddInt("type_index", 0);
  AddInt("status_index", GetStatusIndex());
  formats.AddInt("status_index", 0);
}

void CQVCONVStandardJob::UpdateStatusProperties() {
  try {
    CZRPropertyBag& formats = GetPropertyFormats();
    CString status;
    if (m_nState == StateWorking)
      status = GetJobWorkingStateText(m_nWorkingState);
    else if (m_nState == StateCompleted)
      status = GetResultText();
    else
      status = GetJobStateText(m_nState);
    AddString("status", status);
    formats.AddInt("status", 1);
    // While the job works, UpdateRunningProperties owns "percentage" as an integer drawn as a bar;
    // writing a state text here would replace that number.
    if (m_nState != StateWorking) {
      AddString("percentage", GetJobStateText(m_nState));
      formats.AddInt("percentage", 1);
    }
    AddInt("status_index", GetStatusIndex());
    formats.AddInt("status_index", 0);
  } catch (...) {
  }
}

void CQVCONVStandardJob::UpdateRunningProperties() {
  if (m_nState != StateWorking) return;
  try {
    CZRPropertyBag& formats = GetPropertyFormats();
    // Format 4 turns the column into a progress bar, so the value stored under this key below has
    // to be an integer.
    formats.AddInt("percentage", 4);
    for (LPCSTR key : {"notes", "target_size", "bitrate", "timeleft", "timeelapsed"}) formats.AddInt(key, 1);
    AddInt("percentage", GetPercent());
    AddString("notes", m_strProgressText);
    const LONGLONG left = m_timeEst.GetRemaining();
    AddString("timeleft", left > 0 ? FormatDurationSecs(left) : CString());
    AddString("timeelapsed", FormatDurationSecs(GetElapsedSeconds()));
    ULONGLONG size = 0;
    if (GetTargetFileSize(size)) AddString("target_size", FormatByteSize(static_cast<LONGLONG>(size)));
    CString bitrate;
    // Before any time has passed the library answers 2147483647 bits a second: no rate yet.
    const LONG rate = HasConverter() ? GetConverter()->EstimateOutputBitRate() : 0;
    // Unfiltered, that answer would be shown as "2.14748e+06 Kb/second". The second HasConverter
    // test leaves the text empty without a converter, where the rate of 0 would otherwise read "0
    // Kb/second".
    if (HasConverter() && rate != 2147483647) bitrate.Format("%g Kb/second", rate / kBitsPerKilobit);
    AddString("bitrate", bitrate);
    // Reached only when each step above succeeded; an exception skips this notice but keeps the
    // properties already written.
    SendPropertyChanged();
  } catch (...) {
  }
}

void CQVCONVStandardJob::UpdateCompletedProperties() {
  if (m_nState != StateCompleted) return;
  try {
    CZRPropertyBag& formats = GetPropertyFormats();
    // This also takes "percentage" back from the progress bar to text, since the result text now
    // goes there.
    for (LPCSTR key : {"percentage", "notes", "target_size", "bitrate", "timeleft", "timeelapsed"})
      formats.AddInt(key, 1);
    AddString("percentage", GetResultText());
    AddString("notes", m_strErrorText);
    AddString("error_desc", m_strErrorText);
    AddInt("error_code", m_hrError);
    const bool still = m_targetFormat->IsStillImages();
    const CString path = GetTargetInfo()->GetTargetPath();
    // Emptied first so that the size shown during the run does not remain when the finished file
    // cannot be measured.
    AddString("target_size", "");
    SmartPtr<CZRVerprobe> version = GetOSVersion();
    ULONGLONG size = 0;
    if (!(version && version->IsWin98()) && !still && !path.IsEmpty() && GetFileSize64(path, size))
      AddString("target_size", FormatByteSize(static_cast<LONGLONG>(size)));
    AddString("bitrate", "");
    if (!still && !path.IsEmpty() && FileExists(path)) {
      // The inner try keeps an unreadable file from skipping the time properties below; the bit
      // rate then stays empty.
      try {
        AddString("bitrate", MeasuredBitRate(path, "%g Kb/second"));
      } catch (...) {
      }
    }
    AddString("timeleft", "");
    // Uses the stored end of the run, so the value no longer grows with the clock. With 40 earlier
    // seconds and a last period from 100 to 160, it is 100 seconds.
    const LONGLONG elapsed = m_nEarlierSeconds + (m_tRunEnd - m_tRunStart);
    AddString("timeelapsed", elapsed != 0 ? FormatDurationSecs(elapsed) : CString());
  } catch (...) {
  }
}

void CQVCONVStandardJob::AppendConversionLogRecord() {
  SmartPtr<CZRLogFile> log = GetLogFile();
  if (m_bLoading || !log->IsEnabled() || m_nState != StateCompleted) return;
  const CString target = GetTargetInfo()->GetTargetPath();
  CString record;
  // A stopped or skipped job matches neither branch below, so its record ends after these three
  // lines.
  record.Format(LogFormats().GetString(0), static_cast<LPCSTR>(m_strSourcePath), static_cast<LPCSTR>(target),
                static_cast<LPCSTR>(GetResultText()));
  if (m_nResult == ResultSucceeded) {
    // The moment of completion, taken as the job completed.
    const __time64_t end = m_tRunEnd;
    const LONGLONG duration = end - m_tConversionStart;
    if (!m_targetFormat->IsStillImages() && !target.IsEmpty()) {
      // When the rate cannot be measured, the record goes on without its bit-rate line.
      try {
        record += MeasuredBitRate(target, LogFormats().GetString(1));
      } catch (...) {
      }
    }
    record += CTime(m_tConversionStart).Format(LogFormats().GetString(2));
    record += CTime(end).Format(LogFormats().GetString(3));
    CString total;
    total.Format(LogFormats().GetString(4), static_cast<LPCSTR>(FormatElapsedMs(duration * 1000)));
    record += total;
  } else if (m_nResult == ResultFailed) {
    CString description;
    description.Format(LogFormats().GetString(5), static_cast<LPCSTR>(m_strErrorText));
    record += description;
  }
  log->Append(record);
}

void CQVCONVStandardJob::DeletePartialTarget() {
  if (m_bLoading) return;
  // Only the file this run made (whatever the overwrite mode, which is about the target): never a
  // file that stood there before, nor an earlier run's finished output.
  const CString path = m_strCreatedPath;
  // The comparison with the source keeps the user's input from being deleted when both paths lead
  // to the same file.
  if (path.IsEmpty() || win32::IsSameFile(static_cast<LPCSTR>(path), static_cast<LPCSTR>(m_strSourcePath))) return;
  DeleteFileA(path);
  // With the path cleared, a second call returns at the empty test above.
  m_strCreatedPath.Empty();
}

void CQVCONVStandardJob::ClearRunProperties() {
  // UpdateStatusProperties writes the idle state text into "percentage" and this method empties
  // it, so whichever runs last decides what an idle job shows there.
  if (m_nState != StateIdle) return;
  try {
    CZRPropertyBag& formats = GetPropertyFormats();
    for (LPCSTR key : {"percentage", "notes", "target_size", "bitrate", "timeleft", "timeelapsed"}) {
      AddString(key, "");
      formats.AddInt(key, 1);
    }
  } catch (...) {
  }
}

void CQVCONVStandardJob::NotifyChanged(SmartPtr<IZRProperty> property) {
  // Runs before the base notice, so an edited target name is already applied or put back when the
  // drawer hears of the change.
  OnPropertyChanged(property);
  CQVCONVJob::NotifyChanged(property);
}

// Turns an edit of the "target" text into a new file name with the old extension. With "clip.mp4"
// as the file name, the text "movie" gives "movie.mp4" and the title tag "movie"; a text that is
// no valid file name is replaced by "clip" again.
void CQVCONVStandardJob::OnPropertyChanged(IZRProperty* property) {
  if (!property || property->GetName().CompareNoCase("target") != 0 || m_targetInfo.IsNull()) return;
  CString text;
  property->GetString(text);
  // The target info's own writing of the property is no edit.
  if (text.IsEmpty() || text == m_targetInfo->GetTargetText()) return;
  const CString name = m_targetInfo->GetFileName();
  const int dot = name.ReverseFind('.');
  const CString extension = dot < 0 ? CString() : name.Mid(dot + 1);
  if (IsValidFileName(text)) {
    CString candidate;
    candidate.Format("%s.%s", static_cast<LPCSTR>(text), static_cast<LPCSTR>(extension));
    // The comparison ignores letter case, so an edit that changes case alone leaves both the file
    // name and the title tag as they are.
    if (candidate.CompareNoCase(name) != 0) {
      // For a PSP format the file name is kept and only the title tag takes the text.
      if (!m_targetFormat->IsPSP()) m_targetInfo->SetFileName(candidate, FALSE);
      SmartPtr<CQVCONVTargetFormatTags> tags = m_targetFormat->GetTags();
      if (tags->GetTag(QVTAG_MP4_TITLE) != text) tags->SetTag(QVTAG_MP4_TITLE, text);
    }
  } else {
    property->SetString(dot < 0 ? name : name.Left(dot));
  }
}
