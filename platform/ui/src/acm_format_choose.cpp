// The audio compression manager's format chooser (msacm.h): a dialog with the format tag and the
// formats of that tag, filled from the PCM formats the converters here know.
#include <msacm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Runs a modal dialog in which the user picks a PCM wave format, and writes the choice into the
// caller's structure. acmFormatChooseW checks the arguments and keeps a Chooser on its stack;
// ChooserProc reaches it through a window property. At start FillFormats builds the candidate
// list, filters it and fills both boxes; from then on a row number in the format box is an index
// into Chooser::formats. OK copies that entry out through TakeChoice, which also ends the dialog.
const DWORD kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
const WORD kBits[] = {8, 16};
const WORD kChannels[] = {1, 2};

// Neither combo box has CBS_SORT: the rows must stay in the order they are added, because
// TakeChoice uses the row number as an index.
const DLGITEMTEMPLATE kChooserItems[] = {
    {.style = WS_VISIBLE | SS_LEFT, .x = 7, .y = 9, .cx = 42, .cy = 8, .id = WORD(-1), .windowClass = "Static",
     .title = "&Format:"},
    {.style = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, .x = 52, .y = 7, .cx = 140, .cy = 60,
     .id = IDD_ACMFORMATCHOOSE_CMB_FORMATTAG, .windowClass = "ComboBox"},
    {.style = WS_VISIBLE | SS_LEFT, .x = 7, .y = 27, .cx = 42, .cy = 8, .id = WORD(-1), .windowClass = "Static",
     .title = "&Attributes:"},
    {.style = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, .x = 52, .y = 25, .cx = 140, .cy = 90,
     .id = IDD_ACMFORMATCHOOSE_CMB_FORMAT, .windowClass = "ComboBox"},
    {.style = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, .x = 86, .y = 46, .cx = 50, .cy = 14, .id = IDOK,
     .windowClass = "Button", .title = "OK"},
    {.style = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 142, .y = 46, .cx = 50, .cy = 14, .id = IDCANCEL,
     .windowClass = "Button", .title = "Cancel"}};

// cdit must equal the number of entries in kChooserItems.
const DLGTEMPLATE kChooserTemplate = {
    .style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    .cdit = 6, .x = 20, .y = 20, .cx = 199, .cy = 67, .title = "Sound Selection", .pointsize = 8,
    .typeface = "MS Shell Dlg", .items = kChooserItems};

// Derives the block and byte rates from the three choices: 44100 Hz, 16 bits, 2 channels give a
// block of 2 * 16 / 8 = 4 bytes and 176400 bytes per second.
WAVEFORMATEX Pcm(DWORD rate, WORD bits, WORD channels) {
  WAVEFORMATEX w{};
  w.wFormatTag = WAVE_FORMAT_PCM;
  w.nChannels = channels;
  w.nSamplesPerSec = rate;
  w.wBitsPerSample = bits;
  w.nBlockAlign = WORD(channels * bits / 8);
  w.nAvgBytesPerSec = rate * w.nBlockAlign;
  return w;
}

// Leaves out the block align and byte rate, so a caller's structure matches a row even when those
// derived fields differ.
bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
  return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
         a.wBitsPerSample == b.wBitsPerSample;
}

// "44.100 kHz, 16 Bit, Stereo"
std::u16string FormatText(const WAVEFORMATEX& w) {
  char text[96];
  const char* channels = w.nChannels == 1 ? "Mono" : w.nChannels == 2 ? "Stereo" : nullptr;
  // Declared outside the if because channels may still point into it at the snprintf below.
  char many[24];
  if (!channels) {
    std::snprintf(many, sizeof many, "%u Channels", unsigned(w.nChannels));
    channels = many;
  }
  // The remainder is padded to three digits: 22050 gives 22 and 050, "22.050 kHz", where plain %u
  // would print "22.50".
  std::snprintf(text, sizeof text, "%u.%03u kHz, %u Bit, %s", unsigned(w.nSamplesPerSec / 1000),
                unsigned(w.nSamplesPerSec % 1000), unsigned(w.wBitsPerSample), channels);
  return std::u16string(text, text + std::strlen(text));
}

// Cuts text that is too long and terminates it in every case. The capacity must be at least 1,
// since capacity - 1 would wrap at 0.
void CopyText(WCHAR* to, size_t capacity, const std::u16string& text) {
  const size_t n = std::min(text.size(), capacity - 1);
  std::copy_n(text.data(), n, to);
  to[n] = 0;
}

struct Chooser {
  ACMFORMATCHOOSEW* params;
  std::vector<WAVEFORMATEX> formats;  // the rows of the format box
};

const WCHAR kChooserProp[] = u"zr.acm.chooser";

// The hook's answer, or `unhooked` without a hook.
UINT CallHook(const ACMFORMATCHOOSEW* p, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT unhooked = 0) {
  if (!(p->fdwStyle & ACMFORMATCHOOSE_STYLEF_ENABLEHOOK) || !p->pfnHook) return unhooked;
  return p->pfnHook(hwnd, msg, wParam, lParam);
}

// The candidates the enumeration flags allow, in order of rate, bits and channels, each kept
// when the hook verifies it.
void FillFormats(Chooser* c, HWND hwnd) {
  const ACMFORMATCHOOSEW* p = c->params;
  std::vector<WAVEFORMATEX> candidates;
  for (DWORD rate : kRates)
    for (WORD bits : kBits)
      for (WORD channels : kChannels) candidates.push_back(Pcm(rate, bits, channels));
  // Only with this flag is the caller's structure read as input; otherwise it is just the place
  // for the result.
  const bool initial = (p->fdwStyle & ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT) != 0;
  // Whole bytes per sample are required because Pcm divides by 8: 12 bits mono would be cut to a
  // block of 1 byte.
  if (initial && p->pwfx->wFormatTag == WAVE_FORMAT_PCM && p->pwfx->nChannels && p->pwfx->wBitsPerSample &&
      !(p->pwfx->wBitsPerSample % 8)) {
    const WAVEFORMATEX own = Pcm(p->pwfx->nSamplesPerSec, p->pwfx->wBitsPerSample, p->pwfx->nChannels);
    auto same = [&](const WAVEFORMATEX& w) { return SameFormat(w, own); };
    if (std::none_of(candidates.begin(), candidates.end(), same)) {
      // Copies of the fields: the record is packed.
      auto order = [](const WAVEFORMATEX& w) {
        return std::tuple<DWORD, WORD, WORD>(DWORD(w.nSamplesPerSec), WORD(w.wBitsPerSample), WORD(w.nChannels));
      };
      // The tables ascend and the loops nest as rate, bits, channels, so the list is sorted and
      // the first greater entry is the place to insert. 44100 Hz, 24 bits, stereo lands between
      // 44100/16/stereo and 48000/8/mono; 96000 Hz goes to the end.
      auto at = std::find_if(candidates.begin(), candidates.end(),
                             [&](const WAVEFORMATEX& w) { return order(w) > order(own); });
      candidates.insert(at, own);
    }
  }
  const WAVEFORMATEX* only = p->pwfxEnum;
  for (WAVEFORMATEX& w : candidates) {
    if (only) {
      if ((p->fdwEnum & ACM_FORMATENUMF_WFORMATTAG) && only->wFormatTag != w.wFormatTag) continue;
      if ((p->fdwEnum & ACM_FORMATENUMF_NCHANNELS) && only->nChannels != w.nChannels) continue;
      if ((p->fdwEnum & ACM_FORMATENUMF_NSAMPLESPERSEC) && only->nSamplesPerSec != w.nSamplesPerSec) continue;
      if ((p->fdwEnum & ACM_FORMATENUMF_WBITSPERSAMPLE) && only->wBitsPerSample != w.wBitsPerSample) continue;
    }
    // Without a hook the answer is TRUE and the candidate stays. The hook gets a pointer to the
    // candidate itself, so what it changes there is what gets listed.
    if (!CallHook(p, hwnd, MM_ACM_FORMATCHOOSE, FORMATCHOOSE_FORMAT_VERIFY, reinterpret_cast<LPARAM>(&w), TRUE))
      continue;
    c->formats.push_back(w);
  }
  HWND box = GetDlgItem(hwnd, IDD_ACMFORMATCHOOSE_CMB_FORMAT);
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  // The first row is the default, and -1 leaves an empty box without a selection. A caller's
  // format that was filtered out, or is not PCM, matches no row and the default stands.
  int selection = c->formats.empty() ? -1 : 0;
  for (size_t i = 0; i < c->formats.size(); ++i) {
    const std::u16string text = FormatText(c->formats[i]);
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (initial && SameFormat(c->formats[i], *p->pwfx)) selection = int(i);
  }
  SendMessageW(box, CB_SETCURSEL, WPARAM(selection), 0);
  HWND tags = GetDlgItem(hwnd, IDD_ACMFORMATCHOOSE_CMB_FORMATTAG);
  SendMessageW(tags, CB_RESETCONTENT, 0, 0);
  // The tag box gets its single row only when there is a format to go with it.
  if (!c->formats.empty()) {
    SendMessageW(tags, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"PCM"));
    SendMessageW(tags, CB_SETCURSEL, 0, 0);
  }
}

// CB_GETCURSEL answers a negative value without a selection, which disables OK.
void UpdateOk(HWND hwnd) {
  const LRESULT sel = SendMessageW(GetDlgItem(hwnd, IDD_ACMFORMATCHOOSE_CMB_FORMAT), CB_GETCURSEL, 0, 0);
  EnableWindow(GetDlgItem(hwnd, IDOK), sel >= 0);
}

// The chosen row into the caller's structure.
void TakeChoice(Chooser* c, HWND hwnd) {
  const LRESULT sel = SendMessageW(GetDlgItem(hwnd, IDD_ACMFORMATCHOOSE_CMB_FORMAT), CB_GETCURSEL, 0, 0);
  // Without a valid row the dialog stays open and the caller's structure is untouched.
  if (sel < 0 || size_t(sel) >= c->formats.size()) return;
  ACMFORMATCHOOSEW* p = c->params;
  const WAVEFORMATEX& w = c->formats[size_t(sel)];
  // Clears the caller's whole buffer, which may be larger than the record copied next;
  // acmFormatChooseW has checked that it is not smaller.
  std::memset(p->pwfx, 0, p->cbwfx);
  std::memcpy(p->pwfx, &w, sizeof w);
  CopyText(p->szFormatTag, ACMFORMATTAGDETAILS_FORMATTAG_CHARS, u"PCM");
  CopyText(p->szFormat, ACMFORMATDETAILS_FORMAT_CHARS, FormatText(w));
  if (p->pszName && p->cchName) p->pszName[0] = 0;
  EndDialog(hwnd, IDOK);
}

INT_PTR CALLBACK ChooserProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* c = reinterpret_cast<Chooser*>(lParam);
    SetPropW(hwnd, kChooserProp, reinterpret_cast<HANDLE>(c));
    if (c->params->pszTitle) SetWindowTextW(hwnd, c->params->pszTitle);
    // The hook gets the caller's lCustData in place of the Chooser pointer, and hears this before
    // the first verify message from FillFormats. Its answer is not used.
    CallHook(c->params, hwnd, WM_INITDIALOG, 0, c->params->lCustData);
    FillFormats(c, hwnd);
    UpdateOk(hwnd);
    return TRUE;
  }
  auto* c = reinterpret_cast<Chooser*>(GetPropW(hwnd, kChooserProp));
  // Messages that arrive before WM_INITDIALOG has set the property find no Chooser and get the
  // default handling.
  if (!c) return FALSE;
  // The hook comes first, and a nonzero answer ends the handling here, even for OK and Cancel.
  if (CallHook(c->params, hwnd, msg, wParam, lParam)) return TRUE;
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          TakeChoice(c, hwnd);
          return TRUE;
        case IDCANCEL:
          EndDialog(hwnd, IDCANCEL);
          return TRUE;
        case IDD_ACMFORMATCHOOSE_CMB_FORMAT:
          if (HIWORD(wParam) == CBN_SELCHANGE) UpdateOk(hwnd);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DESTROY:
      RemovePropW(hwnd, kChooserProp);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

// Answers one metric, for the null object only. The size is that of a plain WAVEFORMATEX, the
// largest record the chooser writes; pMetric must point to a DWORD.
MMRESULT acmMetrics(HACMOBJ hao, UINT uMetric, LPVOID pMetric) {
  if (!pMetric) return MMSYSERR_INVALPARAM;
  if (hao) return MMSYSERR_INVALHANDLE;
  if (uMetric != ACM_METRIC_MAX_SIZE_FORMAT) return MMSYSERR_NOTSUPPORTED;
  *static_cast<DWORD*>(pMetric) = DWORD(sizeof(WAVEFORMATEX));
  return MMSYSERR_NOERROR;
}

MMRESULT acmFormatChooseW(LPACMFORMATCHOOSEW pafmtc) {
  if (!pafmtc || pafmtc->cbStruct < sizeof(ACMFORMATCHOOSEW) || !pafmtc->pwfx) return MMSYSERR_INVALPARAM;
  if (pafmtc->fdwStyle & (ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATE | ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATEHANDLE))
    return MMSYSERR_NOTSUPPORTED;
  if (pafmtc->cbwfx < sizeof(WAVEFORMATEX)) return ACMERR_NOTPOSSIBLE;
  // May live on the stack because the dialog is modal: the call below returns only after the
  // dialog has ended.
  Chooser chooser{pafmtc, {}};
  const INT_PTR r = DialogBoxIndirectParamW(nullptr, &kChooserTemplate, pafmtc->hwndOwner, ChooserProc,
                                            reinterpret_cast<LPARAM>(&chooser));
  if (r == -1) return MMSYSERR_ERROR;
  return r == IDOK ? MMSYSERR_NOERROR : ACMERR_CANCELED;
}
