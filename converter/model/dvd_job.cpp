// The DVD conversion job.
#include "model/dvd_job.h"

#include <atlbase.h>

#include "core/exception.h"
#include "core/file_utility.h"
#include "engine/converter.h"
#include "engine/dvd_source_wrappers.h"
#include "filters/dvd_source.h"
#include "model/processing_options.h"
#include "model/source_info.h"
#include "model/target_meta_options.h"
#include "objects/dvd_control.h"

namespace qv_dvd_job {

// Numbers the targets of DVDs that do not come from a drive, from 0 at every program start.
int g_namingCounter = 0;

}  // namespace qv_dvd_job

using namespace qv_dvd_job;

// Seven of the nine handlers are inherited from the standard job; only the title and chapter
// handlers at the end belong to this class.
BEGIN_ZRNOTIFY_MAP(CQVCONVDVDConversionJob)
  ZRNOTIFY_HANDLER(ZRMSG_CONVERTER_PROGRESS, OnConversionProgress)
  ZRNOTIFY_HANDLER(ZRMSG_CONVERTER_ERROR, OnConversionError)
  ZRNOTIFY_HANDLER(ZRMSG_CONVERTER_STARTED, OnConversionStarted)
  ZRNOTIFY_HANDLER(ZRMSG_CONVERTER_COMPLETE, OnConversionComplete)
  ZRNOTIFY_HANDLER(ZRMSG_CONVERTER_USER_ABORT, OnConversionUserAbort)
  ZRNOTIFY_HANDLER(ZRMSG_TICK_5000MS, OnFiveSecondTick)
  ZRNOTIFY_HANDLER(ZRMSG_TICK_100MS, OnTenthSecondTick)
  ZRNOTIFY_HANDLER(ZRMSG_CONVERTER_DVD_TITLE_CHANGED, OnTitleChanged)
  ZRNOTIFY_HANDLER(ZRMSG_CONVERTER_DVD_CHAPTER_CHANGED, OnChapterChanged)
END_ZRNOTIFY_MAP()

void CQVCONVDVDConversionJob::ResetNamingCounter() { g_namingCounter = 0; }

CQVCONVDVDConversionJob::CQVCONVDVDConversionJob(CQVCONVSourceInfo* sourceInfo, CQVCONVDVDStructRoot* dvd)
    : CQVCONVStandardJob(sourceInfo, 3) {
  // NameTarget dereferences the structure at once, so null is refused first and m_dvd is set
  // before that call.
  if (!dvd) throw CZRInvalidArgumentException("");
  m_dvd = dvd;
  // The base applied the process-wide preference; a DVD always resizes with standard quality.
  if (m_resizeInfo) m_resizeInfo->SetResizeQuality(GetResizeQuality());
  NameTarget();
}

CQVCONVDVDConversionJob::~CQVCONVDVDConversionJob() { m_dvd.Reset(); }

void CQVCONVDVDConversionJob::NameTarget() {
  // The disc's name comes from outside (a volume label): it must stay one plain name in the
  // target folder.
  const CString disc = MakeSafeFileName(m_dvd->GetDiscName(), "DVD");
  CString name;
  if (m_dvd->IsFromDrive()) {
    name = disc;
  } else {
    // The counter is shared by all discs, not kept per name: a folder disc "Movie" made first gets
    // "Movie (00)" and the next folder disc, whatever its name, gets "(01)". A disc in a drive
    // takes no number and leaves the counter alone.
    name.Format("%s (%.2d)", static_cast<LPCSTR>(disc), g_namingCounter);
    ++g_namingCounter;
  }
  GetTargetInfo()->SetFileName(name, TRUE);
  SmartPtr<CQVCONVTargetFormatTags> tags = GetTargetFormat()->GetTags();
  // The title tag takes the raw disc name, because it is metadata and not part of a path; only the
  // file name needs the cleaned form.
  if (!m_dvd->GetDiscName().IsEmpty())
    tags->SetTag(QVTAG_MP4_TITLE, m_dvd->GetDiscName());
  else
    tags->SetTitleFromSourcePath(GetSourceFilePath());
  InitProperties();
}

// Answers to this one id without asking the base class. On false, *job is left untouched.
bool CQVCONVDVDConversionJob::QueryJobType(REFGUID typeId, void** job) {
  if (!IsEqualGUID(typeId, IID_CQVCONVDVDConversionJob) || !job) return false;
  // The caller receives its own reference and must release it. The pointer stored is exactly a
  // CQVCONVDVDConversionJob*, so it must be cast back from void* to that same type.
  AddRef();
  *job = static_cast<CQVCONVDVDConversionJob*>(this);
  return true;
}

SmartPtr<CQVCONVDVDStructRoot> CQVCONVDVDConversionJob::GetSourceDVD() {
  if (m_dvd.IsNull()) throw CZRNoInterfaceException("DVD conversion job - source DVD");
  return m_dvd;
}

CString CQVCONVDVDConversionJob::GetDisplayName() {
  return m_dvd.IsNull() ? CQVCONVStandardJob::GetDisplayName() : m_dvd->GetDiscName();
}

BOOL CQVCONVDVDConversionJob::BookLocks() {
  const BOOL booked = CQVCONVStandardJob::BookLocks();
  GetJobLocks()->Take(g_szDVDConversionLock);
  return booked;
}

void CQVCONVDVDConversionJob::Convert() {
  // Checked before the base conversion begins, so an empty selection fails without starting
  // anything.
  if (!GetSourceDVD()->HasSelectedChapters()) throw CZRException("No chapters selected for conversion.");
  CQVCONVStandardJob::Convert();
}

void CQVCONVDVDConversionJob::OnConverterReady(CQVCONVConverter* converter) {
  SmartPtr<CQVCONVIzrmmDVDSourceWrapper> source = new CQVCONVIzrmmDVDSourceWrapper;
  // The order matters: the wrapper gets its host, is bound again, and only then receives the
  // selection.
  source->SetHost(converter);
  source->Rebind();
  GetSourceDVD()->ApplyToSource(source);
}

void CQVCONVDVDConversionJob::OnTitleChanged(ISubject*, IMessage* message) {
  try {
    if (!HasConverter()) return;
    SmartPtr<CQVCONVConverter> converter = GetConverter();
    if (!converter->IsDVDControlAvailable()) return;
    const int title = static_cast<CQVCONVConversionDVDTitleChangedMessage*>(message)->Number;
    CComPtr<IzrmmDVDControl> control;
    // Attach takes over the reference that GetDVDControl returned without adding one, so the smart
    // pointer's release balances it.
    control.Attach(converter->GetDVDControl());
    LONG titles = 0;
    // Without a control or a title count the text falls back to the form with no total, for
    // example "Converting title 2..." instead of "Converting title 2/5...".
    if (!control || FAILED(control->get_TitlesAvailable(&titles))) titles = 0;
    CString text;
    if (titles < 1)
      text.Format("Converting title %d...", title);
    else
      text.Format("Converting title %d/%d...", title, static_cast<int>(titles));
    SetProgressText(text);
    UpdateRunningProperties();
  } catch (...) {
  }
}

// Turns the position on the disc into finished items, one per chapter. With titles of 3, 4 and 5
// chapters, entering chapter 3 of title 2 gives 12 items, 3 chapters before the title and 3 + 3 -
// 1 = 5 items done.
void CQVCONVDVDConversionJob::OnChapterChanged(ISubject*, IMessage*) {
  try {
    if (!HasConverter() || !m_sourceInfo->IsDVD()) return;
    SmartPtr<CQVCONVConverter> converter = GetConverter();
    if (!converter->IsDVDControlAvailable()) return;
    CComPtr<IzrmmDVDControl> control;
    control.Attach(converter->GetDVDControl());
    if (!control) return;
    LONG titles = 0, current = 0, chapter = 0;
    control->get_TitlesAvailable(&titles);
    control->get_CurrentTitle(&current);
    control->get_CurrentChapter(&chapter);
    int total = 0, before = 0;
    for (LONG t = 1; t <= titles; ++t) {
      LONG chapters = 0;
      control->GetNumberOfChapters(t, &chapters);
      total += chapters;
      if (t < current) before += chapters;
    }
    if (total > 0 && m_nItemCount > 0) m_nItemCount = total;
    if (before + chapter > 0) {
      // The chapter just entered is still being converted, hence the minus one. Taking the larger
      // value keeps the count from going back when a lower position is reported.
      const int k = before + chapter - 1;
      const int candidate = std::max(k, m_nItemsDone);
      if (candidate < m_nItemCount) {
        m_nItemsDone = candidate;
        // UpdateProgress ignores values below the highest one seen, so the mark must drop to 0 for
        // the next chapter to count up from the start.
        m_nHighestProgress = 0;
      }
    }
  } catch (...) {
  }
}

// Adds nothing to the base record. After loading, the displayed properties are built again from
// the values just read.
void CQVCONVDVDConversionJob::Serialize(CArchive& ar) {
  CQVCONVStandardJob::Serialize(ar);
  if (ar.IsStoring()) return;
  InitProperties();
  UpdateStatusProperties();
}
