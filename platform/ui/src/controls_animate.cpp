// The animation control: opens a clip from a file, plays a range of its frames a number of times
// on a timer, draws the current frame (centred, or with the control sized to the clip).
#include <QFile>
#include <QImage>

#include "controls.h"
#include "controls_avi.h"
#include "win32/animate.h"

namespace zr::ui::controls {

namespace {

// Plays AVI clips in a control window, driven by the ACM_ messages and a window timer. Opening
// reads the whole file into clip_; ACM_PLAY sets the range and repeat count and starts the timer,
// and each tick moves on one frame. Frames are decoded in ShowFrame alone, which leaves the
// picture in pixels_ for Paint to draw. Closing or destroying stops the timer without notifying
// the parent.
constexpr UINT_PTR kAnimateTimer = 0xA1;

class Animation final : public Control {
 public:
  using Control::Control;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

 private:
  bool Open(const QString& path);
  void Close();
  void Stop(bool notify);
  void ShowFrame(size_t index);

  AviClip clip_;
  bool open_ = false;
  bool playing_ = false;
  size_t from_ = 0, to_ = 0, frame_ = 0;
  int repeats_ = 0;  // -1: without end
  std::vector<uint32_t> pixels_;
  size_t decoded_ = SIZE_MAX;  // the frame in pixels_
};

// The old clip goes first, so a failed open leaves the control empty. Files over 64 << 20 bytes
// (64 MiB) are refused before being read.
bool Animation::Open(const QString& path) {
  Close();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || f.size() > (64 << 20)) return false;
  QByteArray bytes = f.readAll();
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  if (!ReadAviClip(std::move(data), &clip_)) return false;
  // Must be set before the calls below, since ShowFrame and ACM_PLAY do nothing while it is false.
  open_ = true;
  if (!(Style() & ACS_CENTER))
    SetWindowPos(hwnd(), nullptr, 0, 0, int(clip_.width), int(clip_.height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowFrame(0);
  // Plays from frame 0 to the last (0xFFFF), repeating without end (-1).
  if (Style() & ACS_AUTOPLAY) SendMessageW(hwnd(), ACM_PLAY, WPARAM(-1), MAKELPARAM(0, 0xFFFF));
  return true;
}

void Animation::Close() {
  Stop(false);
  open_ = false;
  clip_ = AviClip{};
  pixels_.clear();
  // Makes the next RLE clip start from a fresh black picture.
  decoded_ = SIZE_MAX;
  Invalidate();
}

void Animation::Stop(bool notify) {
  if (!playing_) return;
  // Cleared before the notification, so a parent that asks ACM_ISPLAYING while handling ACN_STOP
  // hears FALSE. It also makes WM_TIMER ignore a tick that was already queued, which KillTimer
  // does not remove.
  playing_ = false;
  KillTimer(hwnd(), kAnimateTimer);
  if (notify) Command(ACN_STOP);
}

void Animation::ShowFrame(size_t index) {
  if (!open_ || index >= clip_.frames.size()) return;
  // RLE frames draw over the one before: decode from the start when going back.
  if (clip_.compression == 1 && (decoded_ == SIZE_MAX || index < decoded_)) {
    pixels_.assign(size_t(clip_.width) * clip_.height, 0xFF000000u);
    for (size_t i = 0; i < index; ++i) DecodeAviFrame(clip_, i, &pixels_);
  } else if (clip_.compression == 1) {
    // Going forward only the skipped frames are added: from 2 to 5 this decodes 3 and 4, and the
    // call below decodes 5.
    for (size_t i = decoded_ + 1; i < index; ++i) DecodeAviFrame(clip_, i, &pixels_);
  }
  DecodeAviFrame(clip_, index, &pixels_);
  decoded_ = index;
  frame_ = index;
  Invalidate();
}

LRESULT Animation::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case ACM_OPENW:
    case ACM_OPENA: {
      if (!lParam) {
        Close();
        return TRUE;
      }
      // A value with no bits above the low 16 is a resource id, not a pointer, and must be caught
      // before it is read as a string.
      if ((uintptr_t(lParam) >> 16) == 0) {
        Close();
        return FALSE;  // clips from resources are not kept by this layer
      }
      QString path = msg == ACM_OPENW ? QString::fromUtf16(reinterpret_cast<const char16_t*>(lParam))
                                      : QString::fromUtf8(reinterpret_cast<const char*>(lParam));
      return Open(path) ? TRUE : FALSE;
    }
    case ACM_PLAY: {
      if (!open_) return FALSE;
      size_t last = clip_.frames.size() - 1;
      // Both ends are held to the clip: in one of 10 frames, a range of 3 to 20 plays 3 to 9.
      from_ = std::min<size_t>(LOWORD(lParam), last);
      to_ = HIWORD(lParam) == 0xFFFF ? last : std::min<size_t>(HIWORD(lParam), last);
      if (to_ < from_) return FALSE;
      repeats_ = int(wParam) == -1 ? -1 : int(wParam);
      if (repeats_ == 0) return TRUE;
      // A restart drops the running timer without sending ACN_STOP.
      Stop(false);
      ShowFrame(from_);
      playing_ = true;
      Command(ACN_START);
      // Microseconds to milliseconds, at least 10: 66667 gives 66, while 5000 gives 5 and is
      // raised to 10.
      UINT period = std::max<UINT>(clip_.microsPerFrame / 1000, 10);
      SetTimer(hwnd(), kAnimateTimer, period, nullptr);
      return TRUE;
    }
    case ACM_STOP:
      Stop(true);
      return TRUE;
    case ACM_ISPLAYING:
      return playing_ ? TRUE : FALSE;
    case WM_TIMER: {
      if (wParam != kAnimateTimer) return Control::Handle(msg, wParam, lParam);
      if (!playing_) return 0;
      if (frame_ < to_) {
        ShowFrame(frame_ + 1);
        return 0;
      }
      // Counts finished passes: with 2 repeats the first end leaves 1 and starts over, the second
      // reaches 0 and stops on the last frame. -1 is never counted down.
      if (repeats_ > 0 && --repeats_ == 0) {
        Stop(true);
        return 0;
      }
      ShowFrame(from_);
      return 0;
    }
    case WM_DESTROY:
      Stop(false);
      return 0;
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

void Animation::Paint(HDC hdc, const QRect& client) {
  // Asked before Draw, because this sends a message to the parent, which must not happen inside a
  // Draw call.
  CtlColors colors = CtlColor(WM_CTLCOLORSTATIC, hdc);
  QColor back = colors.BrushColor(ToQColor(GetSysColor(COLOR_BTNFACE)));
  Draw(hdc, [&](QPainter& p) {
    if (back.isValid()) p.fillRect(client, back);
    if (!open_ || pixels_.empty()) return;
    // Wraps pixels_ without copying it, so the image is valid only while pixels_ is unchanged.
    QImage frame(reinterpret_cast<const uchar*>(pixels_.data()), int(clip_.width), int(clip_.height),
                 int(clip_.width * 4), QImage::Format_ARGB32);
    if (Style() & ACS_TRANSPARENT) {
      // The colour of the first pixel is the clip's background.
      QImage masked = frame.copy();
      // Read once before the loop, which clears this pixel too.
      QRgb key = masked.pixel(0, 0);
      for (int y = 0; y < masked.height(); ++y)
        for (int x = 0; x < masked.width(); ++x)
          if (masked.pixel(x, y) == key) masked.setPixel(x, y, qRgba(0, 0, 0, 0));
      frame = masked;
    }
    QRect r(0, 0, int(clip_.width), int(clip_.height));
    // The clip is never scaled: 40 by 40 in a 100 by 100 client is drawn at (30, 30), and a larger
    // clip is cut off at the edges.
    if (Style() & ACS_CENTER) r.moveCenter(client.center());
    p.drawImage(r.topLeft(), frame);
  });
}

}  // namespace

LRESULT CALLBACK AnimateProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<Animation>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
