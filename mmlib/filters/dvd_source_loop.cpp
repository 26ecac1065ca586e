// The DVD source's worker loop: walks the cells of the selected chapters sector by sector, keeps
// the timeline clock from the packs' clock references, chooses each chapter's audio and
// subpicture stream, and hands the packs to the pins.
#include "filters/dvd_source.h"
#include "graph/trace.h"
#include "win32/clock.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Plays from the read position until the selection ends, the stop position is reached, a command
// ends the run, an error occurs, or the video and audio pins have both refused packs. Each turn of
// RunLoop takes the state lock, lets FindNextCell settle the position on a selected cell, makes
// sure the sector is in the read window, parses the pack, moves on with AdvanceSector and releases
// the lock before the pack goes to its pin. Positioning shares the title, chapter, cell and clock
// members, so the loop uses them under that lock. The mapping functions choose the stream numbers
// when a chapter begins.
constexpr DWORD kWindowSectors = 32;
// The audio packs held back before the first picture: the last timed one and those after it.
constexpr size_t kEarlyPacks = 8;

// 3 when the selected stream has no language; else 0 for a candidate without one, 2 for the
// same language plus 1 for the same code extension.
int MatchScore(const BYTE* selected, const BYTE* candidate, int typeShift) {
  // The language type is a two-bit field, at bit 2 of the first byte for audio and at bit 0 for
  // subpictures; 1 means that a language code is given. As each candidate gets the same 3 here,
  // the first available stream wins.
  if (((selected[0] >> typeShift) & 3) != 1) return 3;
  if (((candidate[0] >> typeShift) & 3) != 1) return 0;
  return (selected[2] == candidate[2] && selected[3] == candidate[3] ? 2 : 0) + (selected[5] == candidate[5] ? 1 : 0);
}

// Turns a place in the title's stream list into the number to play in one chapter. The chosen
// stream is used when the chapter has it; otherwise the available stream with the highest
// MatchScore stands in, the first among equals: with scores 0, 2, 2 the second. A place outside
// the list, or a chapter with no stream available, gives -1.
template <class Streams, class Available, class Answer>
int MapStream(const Streams& streams, int selected, Available available, Answer answer, int typeShift) {
  if (selected < 0 || size_t(selected) >= streams.size()) return -1;
  const auto& chosen = *streams[size_t(selected)];
  if (available(chosen.m_stream)) return answer(chosen.m_stream);
  int best = -1, bestScore = -1;
  for (const auto& s : streams) {
    if (!available(s->m_stream)) continue;
    int score = MatchScore(chosen.m_attributes, s->m_attributes, typeShift);
    if (score > bestScore) {
      bestScore = score;
      best = int(s->m_stream);
    }
  }
  return best < 0 ? -1 : answer(DWORD(best));
}

}  // namespace

// Each stream has a big-endian 16-bit entry in the chapter: bit 15 marks it as present and bits 8
// to 10 give the number it is played under. Bytes 82 00 make 0x8200, so the answer is 2. The
// coding is that of the stream found, which may be a substitute for the selected one.
int CzrmmDVDSourceFilter::MapAudioStream(const CzrmmDVDChapter& chapter, int selected, int* coding) {
  if (coding) *coding = -1;
  if (!chapter.m_title) return -1;
  auto entry = [&](DWORD n) { return (DWORD(chapter.m_audioControl[2 * n]) << 8) | chapter.m_audioControl[2 * n + 1]; };
  return MapStream(
      chapter.m_title->m_audio, selected, [&](DWORD n) { return n < 8 && (entry(n) & 0x8000); },
      [&](DWORD n) {
        if (coding)
          for (const auto& s : chapter.m_title->m_audio)
            if (s->m_stream == n) *coding = s->m_attributes[0] >> 5;
        return int((entry(n) >> 8) & 7);
      },
      2);
}

// Entries are four bytes long. The top bit of the first byte marks the stream as present; its low
// five bits are the number for 4:3 video, those of the second byte the number for 16:9. With 81
// 02, aspect 0 gives 1 and aspect 3 gives 2; the other aspect codes give -1.
int CzrmmDVDSourceFilter::MapSubpictureStream(const CzrmmDVDChapter& chapter, int selected, const BYTE video[2]) {
  if (!chapter.m_title) return -1;
  const BYTE* control = chapter.m_subpictureControl;
  int aspect = (video[0] >> 2) & 3;
  return MapStream(
      chapter.m_title->m_subpictures, selected, [&](DWORD n) { return n < 32 && (control[4 * n] & 0x80); },
      [&](DWORD n) { return aspect == 0 ? control[4 * n] & 0x1F : aspect == 3 ? control[4 * n + 1] & 0x1F : -1; }, 0);
}

bool CzrmmDVDSourceFilter::FindNextCell(Next* next) {
  // A stop at or past the duration is not compared with the clock, so the last selected cell is
  // then read to its final sector whatever the clock says.
  if (m_stop < m_duration && m_position >= m_stop) return false;
  while (m_title < m_titles.size()) {
    CzrmmDVDTitle* title = m_titles[m_title];
    if (m_chapter < title->m_chapters.size()) {
      CzrmmDVDChapter* chapter = title->m_chapters[m_chapter];
      if (chapter->m_selected && m_cell < chapter->m_cells.size()) {
        CzrmmDVDCell* cell = &chapter->m_cells[m_cell];
        *next = {title, chapter, cell, cell->ToAbsoluteSector(m_relative)};
        return true;
      }
      ++m_chapter;
    } else {
      ++m_title;
      m_chapter = 0;
    }
    // Reached after a step to the next chapter or title, which starts at its first cell and
    // sector. Unselected chapters are skipped this way without moving the clock.
    m_cell = m_relative = 0;
  }
  return false;
}

// Steps by one sector and carries over into cell, chapter and title. The last relative sector is
// inclusive: if it is 9, sector 9 is still read and the next step goes to sector 0 of the next
// cell. Selection is left to FindNextCell on the next turn. The caller holds the state lock.
void CzrmmDVDSourceFilter::AdvanceSector() {
  if (m_title >= m_titles.size()) return;
  CzrmmDVDTitle* title = m_titles[m_title];
  if (m_chapter >= title->m_chapters.size()) return;
  CzrmmDVDChapter* chapter = title->m_chapters[m_chapter];
  if (m_cell < chapter->m_cells.size() && ++m_relative <= chapter->m_cells[m_cell].LastRelativeSector()) return;
  m_relative = 0;
  if (++m_cell < chapter->m_cells.size()) return;
  m_cell = 0;
  if (++m_chapter < title->m_chapters.size()) return;
  m_chapter = 0;
  ++m_title;
}

HRESULT CzrmmDVDSourceFilter::RunLoop() {
  CVOBFile vob;
  DWORD openSet = 0;  // none
  // These two are compared but not dereferenced, because the state lock is released between turns.
  const void* lastTitle = nullptr;
  const void* lastChapter = nullptr;
  DWORD windowFirst = 0, windowCount = 0;
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kWindowSectors * kDVDPackBytes]);
  bool discontinuity = true, compositionPending = false;
  DWORD expected = 0;
  // Bit 0 is video and bit 1 audio. A pin leaves `active` when it refuses a pack; `delivered`
  // collects the pins that have been offered one.
  unsigned active = 3, delivered = 0;
  bool haveBase = false;
  // The timeline clock stands at the clock reference of the last pack read; its length at the
  // mux rate carries the clock over a jump.
  REFERENCE_TIME base = 0, previousScr = 0, previousLength = 0;
  // Audio packs that start before the first picture, held until the first audio pack after it:
  // the last of them holds the sound up to it (the decoder leaves out what comes before).
  struct EarlyPack {
    BYTE bytes[kDVDPackBytes];
    bool timed, typed;
    REFERENCE_TIME time;
    CMediaType type;
  };
  std::vector<std::unique_ptr<EarlyPack>> early;
  CDVDOutputPin* pins[3] = {m_pins[0].get(), m_pins[1].get(), m_pins[2].get()};
  if (!buffer || !pins[0]) return E_OUTOFMEMORY;
  // Call it with the state lock released, as the error paths below do.
  auto fail = [&](HRESULT hr) {
    NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
  };

  Trace("\nCzrmmDVDSourceFilter::RunLoop: NewSegment(V, S, A)");
  double rate = 1.0;
  {
    // Position, stop and rate are read together so that the announced segment and the scaling of
    // sample times agree; the local rate then holds for the whole run.
    CAutoLock state(&StateLock());
    rate = m_rate;
    for (CDVDOutputPin* pin : pins) pin->MarkDiscontinuity();
    for (int i : {0, 2, 1}) pins[i]->DeliverNewSegment(m_position, m_stop, rate);
  }
  Sleep(30);

  for (;;) {
    DWORD command = 0;
    if (CheckRequest(&command)) {
      // CheckRequest does not consume the request. Commands 3 and 4 are answered and reading goes
      // on; for another command the loop returns with the request still pending.
      if (command != 3 && command != 4) return S_OK;
      GetRequest();
      Reply(0);
    }
    // Locked by hand because the lock must be released before a pack is delivered; a new way out
    // of the turn has to unlock first.
    StateLock().Lock();
    Next next{};
    if (!FindNextCell(&next)) {
      StateLock().Unlock();
      Trace("\nCzrmmDVDSourceFilter::RunLoop: EndOfStream(V, A)");
      pins[0]->DeliverEndOfStream();
      pins[1]->DeliverEndOfStream();
      m_cued.Reset();
      m_lastDeliveryTick = 0;
      return S_OK;
    }
    const unsigned self = unsigned(uintptr_t(this));
    if (next.title->m_titleSet != openSet) {
      LogLine(zrmmLogFile_SourceInfo, "DVD Source Filter (0x%.8X) vts = %u\n", self, unsigned(next.title->m_titleSet));
      HRESULT hr = vob.OpenTitleSet(m_folder.c_str(), int(next.title->m_titleSet));
      if (FAILED(hr)) {
        LogLine(zrmmLogFile_SourceInfo, "DVD Source Filter (0x%.8X) vts open error = 0x%.8X\n", self, unsigned(hr));
        StateLock().Unlock();
        return fail(hr);
      }
      openSet = next.title->m_titleSet;
      // Sector numbers count within one title set, so the old window would yield wrong packs for
      // the same numbers.
      windowCount = 0;
      discontinuity = true;
    }
    HRESULT hr = next.cell->BuildIlvus(&vob);
    if (FAILED(hr)) {
      StateLock().Unlock();
      return fail(hr);
    }
    if (next.title != lastTitle) {
      LogLine(zrmmLogFile_SourceInfo, "DVD Source Filter (0x%.8X) title = %u\n", self, unsigned(m_title));
      discontinuity = true;
      // Forces the chapter setup below, so that streams and palette are chosen anew.
      lastChapter = nullptr;
    }
    if (next.chapter != lastChapter) {
      LogLine(zrmmLogFile_SourceInfo, "DVD Source Filter (0x%.8X) chapter = %u\n", self, unsigned(m_chapter));
      LONG audio = -1, subpicture = -1;
      next.title->get_SelectedAudioStream(&audio);
      next.title->get_SelectedSubpictureStream(&subpicture);
      pins[1]->stream = MapAudioStream(*next.chapter, int(audio), &pins[1]->coding);
      pins[2]->stream = MapSubpictureStream(*next.chapter, int(subpicture), next.title->m_video);
      // Composition goes off before the palette changes and comes on again just before the
      // chapter's first delivered subpicture pack.
      pins[2]->SetSubpictureComposition(false);
      if (pins[2]->stream != -1) pins[2]->SetSubpicturePalette(next.chapter->m_colors);
      compositionPending = true;
    }
    // After a sector out of sequence the clock references may have jumped, so the clock must not
    // use their difference.
    if (!discontinuity && next.sector != expected) discontinuity = true;
    LogLine(zrmmLogFile_SourceInfo, "DVD Source Filter (0x%.8X) lba = %u\n", self, unsigned(next.sector));
    if (next.sector < windowFirst || next.sector - windowFirst >= windowCount) {
      DWORD read = 0;
      // Widened before multiplying: sector 2097152 starts at byte 4294967296, which no longer fits
      // 32 bits.
      hr = vob.Seek(LONGLONG(next.sector) * kDVDPackBytes, 0);
      if (FAILED(hr)) {
        LogLine(zrmmLogFile_SourceInfo, "DVD Source Filter (0x%.8X) seek error = 0x%.8X\n", self, unsigned(hr));
        StateLock().Unlock();
        return fail(hr);
      }
      hr = vob.Read(buffer.get(), kWindowSectors * kDVDPackBytes, &read);
      if (FAILED(hr)) {
        LogLine(zrmmLogFile_SourceInfo, "DVD Source Filter (0x%.8X) read error = 0x%.8X\n", self, unsigned(hr));
        StateLock().Unlock();
        return fail(hr);
      }
      if (read < kDVDPackBytes) {
        StateLock().Unlock();
        return fail(E_UNEXPECTED);
      }
      windowFirst = next.sector;
      // A short read is accepted if it holds at least one pack; the division drops a trailing
      // fraction.
      windowCount = read / kDVDPackBytes;
    }
    const BYTE* pack = buffer.get() + size_t(next.sector - windowFirst) * kDVDPackBytes;
    REFERENCE_TIME scr = 0, end = 0;
    CDVDOutputPin* pin = nullptr;
    bool timed = false, hold = false;
    REFERENCE_TIME sampleTime = 0;
    // A sector without a pack header is passed over with the clock unchanged. `expected` then
    // stays behind, so the next pack counts as a discontinuity.
    if (dvdpack::ParsePackHeader(pack, &scr, &end) == 0) {
      if (m_log) {
        LONG flags = 0;
        if (SUCCEEDED(m_log->Lock(&flags))) {
          if (flags & zrmmLogFile_SourceData) {
            char title[64];
            std::snprintf(title, sizeof title, "DVD Source Filter (0x%.8X) packet", self);
            std::u16string label(title, title + std::strlen(title));
            m_log->WriteHexDump(label.c_str(), pack, DWORD(kDVDPackBytes));
          }
          m_log->Unlock();
        }
      }
      // The clock follows the packs' clock references, which may come closer together than a
      // pack's length at the mux rate (the mux rates are rounded); after a jump, or where the
      // references start again, it goes on from the end of the pack before.
      Advance(!discontinuity && scr >= previousScr ? scr - previousScr : previousLength);
      REFERENCE_TIME pts = 0;
      if (dvdpack::ParsePts(pack, &pts) == 0) {
        // Moves the presentation time onto the timeline, keeping its lead over the clock
        // reference. With a reference of 10000000, a presentation time of 12000000 and m_clock at
        // 50000000, the result is 52000000.
        sampleTime = pts + m_clock - scr;
        if (!haveBase) {
          // Sample time zero is m_shownFrom if positioning set it, else the first timed pack read,
          // whatever its stream. With m_shownFrom at 52000000, a pack at 49000000 gets -3000000;
          // video still goes out with such a time.
          base = m_shownFrom >= 0 ? m_shownFrom : sampleTime;
          haveBase = true;
        }
        sampleTime -= base;
        timed = true;
      }
      previousScr = scr;
      previousLength = end - scr;
      expected = next.sector + 1;
      discontinuity = false;

      switch (dvdpack::PinForPack(pack, pins[1]->stream, pins[2]->stream, pins[1]->coding)) {
        case dvdpack::PackPin::Video:
          pin = pins[0];
          break;
        case dvdpack::PackPin::Audio:
          pin = pins[1];
          break;
        case dvdpack::PackPin::Subpicture:
          pin = pins[2];
          break;
        case dvdpack::PackPin::None:
          break;
      }
      // The clock has already moved, so packs for a pin that is turned off still count for the
      // timing.
      if ((pin == pins[0] && !(active & 1)) || (pin == pins[1] && !(active & 2))) pin = nullptr;
      // With video turned off there is no first picture to wait for, and audio and subpictures go
      // straight through.
      if (pin && pin != pins[0] && (active & 1)) {
        const char* when = timed ? FormatMilliseconds(LONG(sampleTime / 10000)) : "NO TIME";
        if (pins[0]->IsDiscontinuityPending()) {
          Trace("\nRunLoop: Discard packet %s(%c) because I have not delivered a video packet yet", when,
                pin->Letter());
          pin = nullptr;
        } else if (timed && sampleTime < 0) {
          Trace("\nRunLoop: Discard packet %s(%c) because start time < 0", when, pin->Letter());
          if (pin == pins[1]) {
            // A later timed pack replaces what was held, so the list starts with the last one
            // before time zero.
            early.clear();
            hold = true;
          }
          pin = nullptr;
        } else if (pin == pins[1] && !timed && !early.empty()) {
          // An untimed pack continues the held one; once eight are held, further ones are dropped.
          hold = early.size() < kEarlyPacks;
          pin = nullptr;
        }
      }
      if (hold) {
        std::unique_ptr<EarlyPack> kept(new (std::nothrow) EarlyPack);
        if (kept) {
          // Copied because later reads overwrite the window.
          std::memcpy(kept->bytes, pack, kDVDPackBytes);
          kept->timed = timed;
          kept->time = sampleTime;
          kept->typed = timed && dvdpack::DetectPackMediaType(pack, &kept->type) == 0;
          early.push_back(std::move(kept));
        }
      }
    }
    if (!pin) {
      AdvanceSector();
      StateLock().Unlock();
      lastTitle = next.title;
      lastChapter = next.chapter;
      continue;
    }
    CMediaType type;
    bool typed = timed && dvdpack::DetectPackMediaType(pack, &type) == 0;
    // The position moves before the lock is released, so a positioning made during delivery is not
    // stepped on afterwards.
    AdvanceSector();
    StateLock().Unlock();
    if (pin == pins[2] && compositionPending) {
      pin->SetSubpictureComposition(true);
      compositionPending = false;
    }
    // False when no pin takes more.
    auto deliver = [&](CDVDOutputPin* to, const BYTE* bytes, const REFERENCE_TIME* time, const CMediaType* mt) {
      unsigned bit = 1u << to->Index();
      if (!(delivered & bit)) {
        // Counted before the pin answers, so an unconnected pin does not keep the cue event from
        // being set.
        delivered |= bit;
        if ((delivered & 3) == 3) m_cued.Set();
      }
      // Zero is the value stored when a run ends, so a tick count of 0 is stored as 1.
      m_lastDeliveryTick = std::max<DWORD>(GetTickCount(), 1);
      // At rate 2, a time of 10000000 becomes 5000000.
      REFERENCE_TIME scaled = time ? REFERENCE_TIME(double(*time) / rate) : 0;
      HRESULT result = to->DeliverPack(bytes, time ? &scaled : nullptr, mt);
      if (result == S_OK) return true;
      // The subpicture bit is not in `active`, so a refusal there changes nothing; the run ends
      // once video and audio are both off.
      active &= ~bit;
      Trace("\nDeliverPack(%c) returned %s, disable pin %d, uActiveStreams=%d", to->Letter(), HResultName(result),
            to->Index(), int(active));
      if (active & 3) return true;
      m_cued.Reset();
      m_lastDeliveryTick = 0;
      return false;
    };
    if (pin == pins[1]) {
      for (const auto& e : early)
        if (!deliver(pin, e->bytes, e->timed ? &e->time : nullptr, e->typed ? &e->type : nullptr)) return S_OK;
      early.clear();
    }
    // (The held packs may have turned the audio pin off.)
    if ((pin != pins[1] || (active & 2)) && !deliver(pin, pack, timed ? &sampleTime : nullptr, typed ? &type : nullptr))
      return S_OK;
    lastTitle = next.title;
    lastChapter = next.chapter;
  }
}
