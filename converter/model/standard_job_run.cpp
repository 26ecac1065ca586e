// The run of a standard job: start, progress, failure, the converter's started and error notices,
// the two ticks, and the conversion routine that configures a converter and starts it.
#include "model/standard_job.h"

#include <algorithm>

#include "core/exception.h"
#include "core/file_utility.h"
#include "engine/converter.h"
#include "engine/extension.h"
#include "model/overwrite_settings.h"
#include "model/source_info.h"
#include "text/message_catalogue.h"
#include "win32/files.h"

namespace {

// Takes one conversion from the check of the job's state to the start of the library conversion,
// then handles the converter's notices. Start asks the source proxy for its state: a ready source
// goes straight to Convert, while one that still needs preparing leaves the job waiting until
// OnTenthSecondTick calls Start again. Convert settles the target path, borrows a converter,
// configures it step by step and returns once the conversion has started. The handlers share the
// job and working states, the error text, and the paths m_strCreatedPath and m_strFinalPath, which
// keep the file being written apart from the target it will become.
const char kWindowsMediaAdvice[] = " try installing the latest version of \"Windows Media Player\".";

}  // namespace

// ---- start, progress, failure ----

void CQVCONVStandardJob::Start() {
  try {
    if (m_nState == StateWorking) {
      // A paused job resumes ahead of the resets below, so its time estimate and the paths of its
      // file survive. WorkingWaiting passes through instead, because the tick calls this method a
      // second time from that state.
      if (m_nWorkingState == WorkingPaused) {
        Resume();
        return;
      }
      if (m_nWorkingState != WorkingWaiting) throw CZRException(GetMessageText(150));
    } else if (m_nState != StateQueued) {
      throw CZRException(GetMessageText(158));
    }
    ClearError();
    ClearProgressText();
    m_timeEst.Reset();
    // Nothing of an earlier run is this run's to delete.
    m_strCreatedPath.Empty();
    m_strFinalPath.Empty();
    const INT32 readiness = GetSourceProxy()->GetState();
    if (readiness == CQVCONVSourceFileProxy::StateReady) {
      SetWorking(WorkingPreparing);
      SetProgressText(GetJobProgressText(1));
      Convert();
    } else if (readiness == CQVCONVSourceFileProxy::StateNeedsPrepare) {
      // OnTenthSecondTick polls the proxy only in WorkingWaiting. Once the proxy reports ready,
      // the tick calls Start again and the branch above converts.
      SetWorking(WorkingWaiting);
      SetProgressText(GetJobProgressText(0));
      GetSourceProxy()->Prepare();
      UpdateRunningProperties();
    } else if (readiness == CQVCONVSourceFileProxy::StatePreparing) {
      SetWorking(WorkingPreparing);
    } else {
      throw CZRException(GetMessageText(152));
    }
  } catch (const CZRAbortException& e) {
    // MakeTargetPath throws this type when the overwrite settings turn the target down, so such a
    // job ends as stopped and skipped, not as failed.
    SetError(e.GetMessage(), E_FAIL);
    SetCompleted(ResultStopped, DetailSkipped);
    throw;
  } catch (const CZRHRFailedException& e) {
    CString text = e.GetMessage();
    // The advice needs both this code and a format accepted by IsWMVFormat: id 9 gets the extra
    // sentence, id 1005 keeps the plain message.
    if (e.GetHResult() == static_cast<HRESULT>(0x80040227) && m_targetFormat && m_targetFormat->IsWMVFormat())
      text += kWindowsMediaAdvice;
    SetError(text, E_FAIL);
    SetCompleted(ResultFailed, DetailNone);
    throw;
  } catch (const CZRException& e) {
    SetError(e.GetMessage(), E_FAIL);
    SetCompleted(ResultFailed, DetailNone);
    throw;
  } catch (...) {
    SetError(GetJobMessageText(2), E_FAIL);
    SetCompleted(ResultFailed, DetailNone);
    throw;
  }
}

BOOL CQVCONVStandardJob::SetProgress(int percent) {
  // The estimator below is fed from GetPercent, not from the argument, so the new value has to be
  // taken in first.
  UpdateProgress(percent);
  m_timeEst.Update(GetPercent());
  UpdateRunningProperties();
  return CQVCONVJob::SetProgress(percent);
}

void CQVCONVStandardJob::Fail(LPCSTR text) {
  // Null and empty text both fall back to the general message, so a failed job has a text to show.
  SetError(text && *text ? text : static_cast<LPCSTR>(GetJobMessageText(2)), E_FAIL);
  if (HasConverter())
    ReleaseConverter();
  else
    SetCompleted(ResultStopped, DetailNone);
}

void CQVCONVStandardJob::OnConversionStarted(ISubject*, IMessage*) {
  try {
    // Start has already reset the estimator, but time went by while the converter was being
    // configured. Resetting here measures only the conversion itself.
    m_timeEst.Reset();
    m_tConversionStart = _time64(nullptr);
    ApplyPreview();
    CString written = GetConverterTargetFile();
    // The file written beside the target becomes the target at the end: the target is recorded.
    if (!m_strCreatedPath.IsEmpty() && written == m_strCreatedPath) written = m_strFinalPath;
    if (m_targetFormat->IsPSP())
      GetTargetInfo()->SetPSPFileName(written);
    else
      GetTargetInfo()->SetTargetPath(written, FALSE);
    // Set last, so that a target name that could not be recorded goes to Fail without the job
    // having been shown as running.
    SetWorking(WorkingRunning);
  } catch (const CZRException& e) {
    Fail(*e.GetMessage() ? e.GetMessage() : static_cast<LPCSTR>(GetJobMessageText(2)));
    throw;
  } catch (...) {
    Fail(GetJobMessageText(2));
    throw;
  }
}

void CQVCONVStandardJob::OnConversionError(ISubject*, IMessage* message) {
  // Nothing thrown while the error is recorded leaves this handler, so the notifying converter
  // does not get an exception back. A message of another type still fails the job, with the
  // general text.
  try {
    auto* error = dynamic_cast<CZRErrorMessage*>(message);
    if (error)
      SetError(ComposeErrorText(error->Text, FormatErrorText(error->Code)), E_FAIL);
    else
      SetError(GetJobMessageText(2), E_FAIL);
    SetCompleted(ResultFailed, DetailNone);
  } catch (...) {
  }
}

void CQVCONVStandardJob::OnFiveSecondTick(ISubject*, IMessage*) {
  if (m_nState != StateWorking) return;
  CheckNoResponse();
  UpdateRunningProperties();
  NotifyChanged();
}

void CQVCONVStandardJob::OnTenthSecondTick(ISubject*, IMessage*) {
  if (m_nState != StateWorking || m_nWorkingState != WorkingWaiting) return;
  const INT32 readiness = GetSourceProxy()->GetState();
  if (readiness == CQVCONVSourceFileProxy::StateReady)
    Start();
  else if (readiness == CQVCONVSourceFileProxy::StatePreparing)
    UpdateRunningProperties();
}

// ---- the conversion routine ----

CString CQVCONVStandardJob::MakeTargetPath() {
  SmartPtr<CQVCONVTargetInfo> target = GetTargetInfo();
  CString path;
  if (m_targetFormat->IsPSP()) {
    // A numbered name is by construction one not yet taken, so this branch has no need to ask the
    // overwrite settings.
    path = MakeNumberedName(target->GetPSPNameFormatPath());
  } else {
    path = target->GetOutputPath();
    if (!GetJobOverwriteSettings()->CheckTarget(path)) throw CZRAbortException(GetJobMessageText(4));
  }
  CString source;
  try {
    source = GetSourceFilePath();
  } catch (...) {
    throw CZRException(GetMessageText(153));
  }
  // By identity: any spelling of the source (a link, "..", another letter case) is the source.
  if (win32::IsSameFile(static_cast<LPCSTR>(path), static_cast<LPCSTR>(source)))
    throw CZRException(GetJobMessageText(1));
  return path;
}

void CQVCONVStandardJob::SelectCompressors(CQVCONVConverter* converter) {
  if (m_sourceInfo->HasVideo()) {
    if (m_targetFormat->UsesVideoCompressor()) {
      // The compressor is selected before its settings are applied, since the settings belong to
      // the selected compressor. Streams the source lacks are left alone altogether.
      converter->SelectVideoCompressor(m_targetFormat->GetVideoCompressor());
      m_targetFormat->ApplyVideoCodecSettings(converter);
    } else {
      converter->SelectVideoCompressor("");
    }
  }
  if (m_sourceInfo->HasAudio()) {
    if (m_targetFormat->UsesAudioCompressor()) {
      converter->SelectAudioCompressor(m_targetFormat->GetAudioCompressor());
      m_targetFormat->ApplyAudioCodecSettings(converter);
    } else {
      converter->SelectAudioCompressor("");
    }
  }
}

void CQVCONVStandardJob::Convert() {
  // The path comes first because finding it can refuse the job; at that point no folder or file
  // has been made and no converter borrowed.
  const CString path = MakeTargetPath();
  EnsureTargetFolder(path);
  TouchTargetFile(path);
  AcquireConverter();
  SmartPtr<CQVCONVConverter> converter = GetConverter();
  // The proxy's local path is opened, which need not be the path the job shows as its source.
  converter->SetSourceFile(GetSourceProxy()->GetLocalPath());
  ApplyAllowedStreams(converter);
  SelectCompressors(converter);
  if (converter->IsUsingDVDecoder()) converter->SetDVDecoderResolution(GetDVDecoderResolutionSetting());

  CQVCONVTargetFormat* format = m_targetFormat;
  // False only when the format takes a video compressor and none is chosen; frame rate,
  // deinterlacing and resizing are then left out in the branches that test it. A format without
  // selectable compressors gives true.
  const bool processing = !(format->UsesVideoCompressor() && format->IsVideoCompressorEmpty());
  switch (format->GetFormatId()) {
    case 1005:
    case 1017:
      SetUpIPodFormat(converter);
      if (processing) {
        SetUpIPodFrameRate(converter);
        SetUpIPodDeInterlace(converter);
        SetUpResize(converter);
      }
      break;
    case 1006:
    case 1016:
      SetUpIPadFormat(converter);
      if (processing) {
        SetUpIPadFrameRate(converter);
        SetUpIPadDeInterlace(converter);
        SetUpResize(converter);
      }
      break;
    case 1008:
    case 1009:
      SetUpIPhoneFormat(converter);
      if (processing) {
        SetUpIPhoneFrameRate(converter);
        SetUpIPhoneDeInterlace(converter);
        SetUpResize(converter);
      }
      break;
    case 1011:
      SetUpPSPFormat(converter);
      if (processing) {
        SetUpPSPFrameRate(converter);
        SetUpPSPDeInterlace(converter);
        SetUpResize(converter);
      }
      break;
    case 1012:
      CheckZenAviDuration(converter);
      SetUpZENFormat(converter);
      SetUpZENFrameRate(converter);
      SetUpZENDeInterlace(converter);
      SetUpResize(converter);
      break;
    case 1014:
      SetUpZuneFrameRate(converter);
      SetUpZuneDeInterlace(converter);
      SetUpResize(converter);
      break;
    case 1015:
      SetUpWP7FrameRate(converter);
      SetUpWP7DeInterlace(converter);
      SetUpResize(converter);
      break;
    case 1001:
      SetUpSmartPhoneFrameRate(converter);
      break;
    case 1002:
      SetUpSmartPhoneFormat(converter);
      SetUpSmartPhoneLargeFrameRate(converter);
      SetUpDeInterlace(converter);
      SetUpResize(converter);
      break;
    case 1003:
      SetUpSmartPhoneFormat(converter);
      SetUpSmartPhoneFrameRate(converter);
      SetUpDeInterlace(converter);
      SetUpResize(converter);
      break;
    case 1004:
      SetUp3GPFormat(converter);
      SetUp3GPFrameRate(converter);
      SetUpDeInterlace(converter);
      SetUpResize(converter);
      break;
    default:
      // Formats without a case of their own, 1010 and 1013 among them, use the crop, deinterlace
      // and resize options of the job instead of a device set-up.
      if (processing) {
        ApplyCrop(converter);
        ApplyDeInterlace(converter);
        ApplyResize(converter);
      }
      break;
  }

  ApplyTargetFormat(converter);
  // TouchTargetFile leaves m_strCreatedPath empty when it could not make the file beside the
  // target; only then is the target written directly.
  converter->SetTargetFile(m_strCreatedPath.IsEmpty() ? path : m_strCreatedPath);
  OnConverterReady(converter);
  CheckRendered(converter);
  converter->SetStillCaptureSupport(format->IsPSP());
  // Reset before the start, because progress notices may arrive as soon as the conversion runs.
  ResetProgressCount();
  converter->StartConvert();
}

// A hook for derived jobs, called when the target file is set but before the rendering check and
// the start, so changes to the converter made here still count.
void CQVCONVStandardJob::OnConverterReady(CQVCONVConverter*) {}
