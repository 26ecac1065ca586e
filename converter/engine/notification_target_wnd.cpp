/*
 * Owns the process-wide hidden window and turns what the library sends to it into framework
 * messages. An object reserves a number with RegisterTarget and has the library send under it;
 * WindowProc sees that number as the message, HandleLibraryMessage picks the handler by range, and
 * Deliver passes the result to the bound observer. The messages are locals of the handlers, so an
 * observer must not keep a pointer to one after OnNotify returns.
 */
#include "engine/notification_target_wnd.h"

#include "core/exception.h"
#include "text/message_catalogue.h"

int ZRMSG_NTW_CAPTURE_STARTED = NextMessageId();
int ZRMSG_NTW_CAPTURE_COMPLETE = NextMessageId();
int ZRMSG_NTW_CAPTURE_PROGRESS = NextMessageId();
int ZRMSG_NTW_CAPTURE_ERROR = NextMessageId();
int ZRMSG_NTW_CONVERT_STARTED = NextMessageId();
int ZRMSG_NTW_CONVERT_COMPLETE = NextMessageId();
int ZRMSG_NTW_CONVERT_USER_ABORT = NextMessageId();
int ZRMSG_NTW_CONVERT_ERROR = NextMessageId();
int ZRMSG_NTW_CONVERT_PROGRESS = NextMessageId();
int ZRMSG_NTW_CONVERT_MEDIA_EVENT = NextMessageId();
int ZRMSG_NTW_PLAY_STATE_CHANGED = NextMessageId();
int ZRMSG_NTW_PLAY_ERROR = NextMessageId();
int ZRMSG_NTW_PLAY_TRACKING_POSITION_CHANGED = NextMessageId();
int ZRMSG_NTW_PLAY_TRACKING_SELECTION_CHANGED = NextMessageId();
int ZRMSG_NTW_PLAY_MEDIA_EVENT = NextMessageId();

const char g_szNotificationTargetWndClass[] = "ZRNOTIFICATIONTARGETWND";

namespace {

SmartPtr<CZRNotificationTargetWnd> g_sharedTargetWnd;

// A reservation gives up after twice the numbers of a range.
constexpr int kMaxTries = 510;

}  // namespace

CZRNotificationTargetWnd::~CZRNotificationTargetWnd() = default;

SmartPtr<CZRNotificationTargetWnd> CZRNotificationTargetWnd::GetShared() {
  if (g_sharedTargetWnd.IsNull()) {
    SmartPtr<CZRNotificationTargetWnd> wnd(new CZRNotificationTargetWnd);
    if (!wnd->Create(g_szNotificationTargetWndClass)) return nullptr;
    SetWindowPos(wnd->GetSafeHwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    g_sharedTargetWnd = wnd;
  }
  return g_sharedTargetWnd;
}

// Drops the global reference and nothing else. Other holders keep the old window and its bindings,
// while the next GetShared makes a separate window with an empty map.
void CZRNotificationTargetWnd::ReleaseShared() { g_sharedTargetWnd.Reset(); }

// One offset serves all three ranges and moves on with each try, so a number just given back is
// usually not the next one handed out. On a new window a call with base 1534 gets 1534 + 0 = 1534,
// and a following call with base 1279 gets 1279 + 1 = 1280. Offset 254 is followed by 0, which
// keeps the candidate inside its range.
UINT CZRNotificationTargetWnd::RegisterTarget(IObserver* target, UINT base) {
  for (int tries = 0;; ++tries) {
    // With all 255 numbers of the range bound, the loop has gone round twice by now and the offset
    // is back where it began.
    if (tries == kMaxTries) throw CZRInternalException();
    UINT candidate = base + static_cast<UINT>(m_nNextOffset);
    m_nNextOffset = (m_nNextOffset + 1) % static_cast<int>(ZR_NTW_RANGE_SIZE);
    if (m_targets.find(candidate) == m_targets.end()) {
      m_targets[candidate] = target;
      AddRef();
      return candidate;
    }
  }
}

void CZRNotificationTargetWnd::UnregisterTarget(UINT number) {
  auto it = m_targets.find(number);
  if (it == m_targets.end()) return;
  // The erase must come before Release, which may destroy the map together with the object.
  m_targets.erase(it);
  Release();  // may delete this
}

IObserver* CZRNotificationTargetWnd::GetTarget(UINT number) const {
  auto it = m_targets.find(number);
  return it == m_targets.end() ? nullptr : it->second;
}

LRESULT CZRNotificationTargetWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  HandleLibraryMessage(msg, wParam, lParam);
  return CZRBasicNotificationWnd::WindowProc(msg, wParam, lParam);
}

void CZRNotificationTargetWnd::HandleLibraryMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Accepts 1024 to 1788. The ranges touch without gaps (1024 to 1278, 1279 to 1533, 1534 to
  // 1788), so the comparisons with the next base below are enough to tell them apart.
  if (message < ZR_NTW_CAPTURE_BASE || message >= ZR_NTW_PLAY_BASE + ZR_NTW_RANGE_SIZE) return;
  // An unbound number gives null here, and Deliver then broadcasts the message instead of dropping
  // it.
  IObserver* target = GetTarget(message);
  LONG code = static_cast<LONG>(wParam);
  if (message < ZR_NTW_CONVERT_BASE)
    OnCaptureNotify(code, lParam, target);
  else if (message < ZR_NTW_PLAY_BASE)
    OnConvertNotify(code, lParam, target);
  else
    OnPlayNotify(code, lParam, target);
}

void CZRNotificationTargetWnd::Deliver(IObserver* target, IMessage* message) {
  if (target)
    target->OnNotify(nullptr, message);
  else
    Broadcast(message);
}

void CZRNotificationTargetWnd::OnCaptureNotify(LONG code, LPARAM value, IObserver* target) {
  switch (code) {
    case 0: {
      CZRMessage m(ZRMSG_NTW_CAPTURE_STARTED);
      Deliver(target, &m);
      break;
    }
    case 1: {
      CZRMessage m(ZRMSG_NTW_CAPTURE_COMPLETE);
      Deliver(target, &m);
      break;
    }
    case 2: {
      CZRErrorMessage m(ZRMSG_NTW_CAPTURE_ERROR, static_cast<INT32>(value), "Error occurred during capturing");
      Deliver(target, &m);
      break;
    }
    case 3: {
      CZRMessage m(ZRMSG_NTW_CAPTURE_PROGRESS);
      Deliver(target, &m);
      break;
    }
    default:  // media events, restart requests and unknown codes make nothing
      break;
  }
}

void CZRNotificationTargetWnd::OnConvertNotify(LONG code, LPARAM value, IObserver* target) {
  switch (code) {
    case 0: {
      CZRMessage m(ZRMSG_NTW_CONVERT_STARTED);
      Deliver(target, &m);
      break;
    }
    case 1: {
      CZRMessage m(ZRMSG_NTW_CONVERT_COMPLETE);
      Deliver(target, &m);
      break;
    }
    case 2: {
      CString text = GetMessageText(117);
      CZRErrorMessage m(ZRMSG_NTW_CONVERT_ERROR, static_cast<INT32>(value), text);
      Deliver(target, &m);
      break;
    }
    case 3: {
      CZRMessage m(ZRMSG_NTW_CONVERT_USER_ABORT);
      Deliver(target, &m);
      break;
    }
    case 4: {
      // Keeps the value a percentage: 130 becomes 100 and -5 becomes 0.
      LPARAM clamped = value > 100 ? 100 : (value < 0 ? 0 : value);
      CZRProgressMessage m(ZRMSG_NTW_CONVERT_PROGRESS, static_cast<INT32>(clamped));
      Deliver(target, &m);
      break;
    }
    case 5: {
      CZRGeneralMessage m(ZRMSG_NTW_CONVERT_MEDIA_EVENT, 0, static_cast<LONG_PTR>(value), 0);
      Deliver(target, &m);
      break;
    }
    default:
      break;
  }
}

void CZRNotificationTargetWnd::OnPlayNotify(LONG code, LPARAM value, IObserver* target) {
  // The position in the table is the library's code, so the order matters: code 1 picks
  // ZRMSG_NTW_PLAY_ERROR with lParam in Param2, which CQVCONVPlayer::OnPlayError reads back as the
  // HRESULT.
  static int* const kPlayMessages[] = {&ZRMSG_NTW_PLAY_STATE_CHANGED, &ZRMSG_NTW_PLAY_ERROR,
                                       &ZRMSG_NTW_PLAY_TRACKING_POSITION_CHANGED,
                                       &ZRMSG_NTW_PLAY_TRACKING_SELECTION_CHANGED, &ZRMSG_NTW_PLAY_MEDIA_EVENT};
  if (code < 0 || code > 4) return;
  // A state change carries no object.
  CZRGeneralMessage m(*kPlayMessages[code], 0, code == 0 ? 0 : static_cast<LONG_PTR>(value), 0);
  Deliver(target, &m);
}
