// The common controls as window objects: thin wrappers that send the controls' messages.
#pragma once

#include <afxctrls.h>
#include <afxtime.h>
#include <commctrl.h>

#include <afxlistctrl.h>

// Registers the common control classes of the ICC_ groups (once) before a wrapper makes one.
BOOL AFXAPI AfxInitCommonControl(DWORD dwIcc);

// A track bar whose position, range and marks live in the window itself: the object stores none of
// them, so the methods need a created or attached window.
class CSliderCtrl : public CWnd {
  DECLARE_DYNAMIC(CSliderCtrl)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    // The system must know the track bar class before a window of it can be made, so this has to
    // come before CWnd::Create.
    AfxInitCommonControl(ICC_BAR_CLASSES);
    return CWnd::Create("msctls_trackbar32", nullptr, dwStyle, rect, pParentWnd, nID);
  }
  int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
  void SetPos(int nPos) { SendMessage(TBM_SETPOS, TRUE, nPos); }
  int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
  int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
  void GetRange(int& nMin, int& nMax) const {
    nMin = GetRangeMin();
    nMax = GetRangeMax();
  }
  // The redraw flag goes in wParam and the limit in lParam.
  void SetRangeMin(int nMin, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMIN, static_cast<WPARAM>(bRedraw), nMin); }
  void SetRangeMax(int nMax, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(bRedraw), nMax); }
  void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE) {
    // The lower limit is set without a repaint, so that bRedraw leads to one repaint, after both
    // limits are in place.
    SetRangeMin(nMin, FALSE);
    SetRangeMax(nMax, bRedraw);
  }
  int GetPageSize() const { return static_cast<int>(SendMessage(TBM_GETPAGESIZE)); }
  // Answers the previous page size, the distance moved by PgUp, PgDn or a click in the channel;
  // SetLineSize does the same for the arrow keys.
  int SetPageSize(int nSize) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, nSize)); }
  int GetLineSize() const { return static_cast<int>(SendMessage(TBM_GETLINESIZE)); }
  int SetLineSize(int nSize) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, nSize)); }
  // A mark every nFreq positions; takes effect only with the TBS_AUTOTICKS style.
  void SetTicFreq(int nFreq) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(nFreq)); }
  void ClearTics(BOOL bRedraw = FALSE) { SendMessage(TBM_CLEARTICS, static_cast<WPARAM>(bRedraw)); }
  void GetThumbRect(LPRECT lprc) const { SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(lprc)); }
  void GetChannelRect(LPRECT lprc) const { SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(lprc)); }
  void SetSelection(int nMin, int nMax) {
    // The start is sent with redraw off and the end with redraw on, so the new selection is
    // painted once. The control needs the TBS_ENABLESELRANGE style.
    SendMessage(TBM_SETSELSTART, FALSE, nMin);
    SendMessage(TBM_SETSELEND, TRUE, nMax);
  }
  void ClearSel(BOOL bRedraw = FALSE) { SendMessage(TBM_CLEARSEL, static_cast<WPARAM>(bRedraw)); }
};

class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    AfxInitCommonControl(ICC_PROGRESS_CLASS);
    return CWnd::Create("msctls_progress32", nullptr, dwStyle, rect, pParentWnd, nID);
  }
  void SetRange32(int nLower, int nUpper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper); }
  // Both limits share one 32-bit parameter, 16 bits each. A limit such as 100000 does not fit and
  // needs SetRange32.
  void SetRange(short nLower, short nUpper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper)); }
  void GetRange(int& nLower, int& nUpper) const {
    PBRANGE r{};
    // The message's own result is just one limit, so both are read from the structure that the
    // control fills in.
    SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&r));
    nLower = r.iLow;
    nUpper = r.iHigh;
  }
  int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
  int SetPos(int nPos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos))); }
  // Moves by nPos from the current position and, like SetPos and StepIt, answers the position
  // before the move.
  int OffsetPos(int nPos) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(nPos))); }
  int SetStep(int nStep) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(nStep))); }
  // Advances by the SetStep amount (10 unless set); on passing the upper limit the bar starts
  // again from the beginning.
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
  COLORREF SetBarColor(COLORREF clrBar) { return static_cast<COLORREF>(SendMessage(PBM_SETBARCOLOR, 0, clrBar)); }
  COLORREF SetBkColor(COLORREF clrNew) { return static_cast<COLORREF>(SendMessage(PBM_SETBKCOLOR, 0, clrNew)); }
};

// A tool is known by the pair of its window and id, so changing or deleting one takes the same
// pWnd and nIDTool that AddTool was given.
class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)

 public:
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
  // A tool: a rectangle of pWnd with an id (nIDTool != 0), or the whole window pWnd.
  BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
  void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
  void UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
  void Activate(BOOL bActivate) { SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(bActivate)); }
  // TTDT_AUTOMATIC derives all three delays from the initial one, in milliseconds: with 500, a tip
  // shows after 500, stays for 5000 (ten times) and reappears on the next tool after 100 (a
  // fifth).
  void SetDelayTime(UINT nDelay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, static_cast<LPARAM>(nDelay)); }
  void SetDelayTime(DWORD dwDuration, int iTime) {
    // Here dwDuration selects which delay to set (a TTDT_ value) and iTime is the time in
    // milliseconds, carried in the low 16 bits.
    SendMessage(TTM_SETDELAYTIME, dwDuration, MAKELPARAM(iTime, 0));
  }
  // Setting a width also lets a tip break into several lines; -1 removes the limit. Answers the
  // previous width.
  int SetMaxTipWidth(int iWidth) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, iWidth)); }
  // The control learns of mouse movement over a tool from messages passed on here, unless the tool
  // was added with TTF_SUBCLASS.
  void RelayEvent(LPMSG lpMsg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg)); }
  void Pop() { SendMessage(TTM_POP); }

 protected:
  // The tool record of pWnd and nIDTool.
  static void FillInToolInfo(TTTOOLINFOA& ti, CWnd* pWnd, UINT_PTR nIDTool);
};

// An image list object: owns its HIMAGELIST (destroyed with the object unless detached).
class CImageList : public CObject {
  DECLARE_DYNCREATE(CImageList)

 public:
  // Starts without a list; Create or Attach gives it one. DECLARE_DYNCREATE needs this
  // constructor.
  CImageList() = default;
  ~CImageList() override { DeleteImageList(); }
  // Not copyable: two objects holding one handle would both destroy it.
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  // A temporary object for a list no object owns (lives until the thread's next idle time).
  static CImageList* PASCAL FromHandle(HIMAGELIST h);

  // FALSE when the object already has a list.
  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
    // Tested before the list is made: Attach would refuse the new handle too, but then nobody
    // would own it and it would leak.
    if (m_hImageList != nullptr) return FALSE;
    // When ImageList_Create fails it answers null, which Attach turns into FALSE.
    return Attach(::ImageList_Create(cx, cy, nFlags, nInitial, nGrow));
  }
  // The bitmap resource's images, cx wide each, with crMask transparent (CLR_NONE: no mask).
  BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
  BOOL Create(LPCTSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask);
  // Takes ownership on TRUE. On FALSE (null handle, or a list already held) the caller still owns
  // hImageList.
  BOOL Attach(HIMAGELIST hImageList) {
    if (m_hImageList != nullptr || hImageList == nullptr) return FALSE;
    m_hImageList = hImageList;
    return TRUE;
  }
  // Hands ownership to the caller and leaves the object empty, ready for another Create or Attach;
  // null when it had no list.
  HIMAGELIST Detach() {
    HIMAGELIST h = m_hImageList;
    m_hImageList = nullptr;
    return h;
  }
  BOOL DeleteImageList() {
    if (m_hImageList == nullptr) return FALSE;
    // Detach clears the member before the list is destroyed, so the object never keeps a dead
    // handle and a second call just answers FALSE.
    return ::ImageList_Destroy(Detach());
  }
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  // Lends the handle without giving up ownership: it is dead once this object deletes its list.
  operator HIMAGELIST() const { return m_hImageList; }

  int GetImageCount() const { return ::ImageList_GetImageCount(m_hImageList); }
  // Growing the list adds images with undefined content, to be filled with Replace before they are
  // drawn.
  BOOL SetImageCount(UINT uNewCount) { return ::ImageList_SetImageCount(m_hImageList, uNewCount); }
  BOOL GetImageInfo(int nImage, IMAGEINFO* pImageInfo) const {
    return ::ImageList_GetImageInfo(m_hImageList, nImage, pImageInfo);
  }
  COLORREF SetBkColor(COLORREF cr) { return ::ImageList_SetBkColor(m_hImageList, cr); }
  COLORREF GetBkColor() const { return ::ImageList_GetBkColor(m_hImageList); }

  // Answers the index of the first new image, or -1 on failure. A bitmap may hold several images
  // side by side; they are copied, so the caller keeps both bitmaps.
  int Add(CBitmap* pbmImage, CBitmap* pbmMask) {
    return ::ImageList_Add(m_hImageList, pbmImage ? static_cast<HBITMAP>(*pbmImage) : nullptr,
                           pbmMask ? static_cast<HBITMAP>(*pbmMask) : nullptr);
  }
  // Builds the mask from the pixels of colour crMask, which may be turned black in pbmImage
  // itself.
  int Add(CBitmap* pbmImage, COLORREF crMask) {
    return ::ImageList_AddMasked(m_hImageList, pbmImage ? static_cast<HBITMAP>(*pbmImage) : nullptr, crMask);
  }
  int Add(HICON hIcon) { return ::ImageList_AddIcon(m_hImageList, hIcon); }
  BOOL Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask) {
    return ::ImageList_Replace(m_hImageList, nImage, pbmImage ? static_cast<HBITMAP>(*pbmImage) : nullptr,
                               pbmMask ? static_cast<HBITMAP>(*pbmMask) : nullptr);
  }
  // With nImage -1 the icon is appended instead; the result is the index used, or -1.
  int Replace(int nImage, HICON hIcon) { return ::ImageList_ReplaceIcon(m_hImageList, nImage, hIcon); }
  // Later images move down by one, so indexes kept elsewhere go stale; -1 removes all images.
  BOOL Remove(int nImage) { return ::ImageList_Remove(m_hImageList, nImage); }
  BOOL SetOverlayImage(int nImage, int nOverlay) { return ::ImageList_SetOverlayImage(m_hImageList, nImage, nOverlay); }

  BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle) {
    return ::ImageList_Draw(m_hImageList, nImage, pDC ? pDC->m_hDC : nullptr, pt.x, pt.y, nStyle);
  }
  BOOL DrawEx(CDC* pDC, int nImage, POINT pt, SIZE sz, COLORREF clrBk, COLORREF clrFg, UINT nStyle) {
    // A size of 0 by 0 draws the whole image.
    return ::ImageList_DrawEx(m_hImageList, nImage, pDC ? pDC->m_hDC : nullptr, pt.x, pt.y, sz.cx, sz.cy, clrBk,
                              clrFg, nStyle);
  }
  // A new icon of the image (the caller destroys it).
  HICON ExtractIcon(int nImage) { return ::ImageList_GetIcon(m_hImageList, nImage, ILD_NORMAL); }

  // The owned handle, null when there is no list. The destructor destroys whatever is stored here.
  HIMAGELIST m_hImageList = nullptr;
};

// The date and time picker.
class CDateTimeCtrl : public CWnd {
  DECLARE_DYNAMIC(CDateTimeCtrl)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    AfxInitCommonControl(ICC_DATE_CLASSES);
    return CWnd::Create(DATETIMEPICK_CLASSA, nullptr, dwStyle, rect, pParentWnd, nID);
  }
  // The display format (DTM_SETFORMAT: quoted literals, h hh H HH m mm t tt d dd ddd dddd M MM
  // MMM MMMM y yy yyyy); null goes back to the style's format.
  BOOL SetFormat(LPCTSTR pstrFormat) {
    // Sent in its ANSI form, matching the ANSI class name used in Create.
    return static_cast<BOOL>(SendMessage(DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>(pstrFormat)));
  }
  // GDT_VALID with the time, GDT_NONE when the control shows no time (DTS_SHOWNONE).
  DWORD GetTime(LPSYSTEMTIME pTimeDest) const {
    // Compare the result with GDT_VALID by name: its value is 0, so a plain truth test reads a
    // valid time as failure.
    return static_cast<DWORD>(SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(pTimeDest)));
  }
  DWORD GetTime(CTime& timeDest) const;
  // Null clears the control (DTS_SHOWNONE).
  BOOL SetTime(const SYSTEMTIME* pTimeNew = nullptr) {
    // To clear the control call SetTime() without an argument: a bare nullptr fits both pointer
    // overloads and does not compile.
    return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, pTimeNew ? GDT_VALID : GDT_NONE,
                                         reinterpret_cast<LPARAM>(pTimeNew)));
  }
  BOOL SetTime(const CTime* pTimeNew);
  BOOL SetTime(const CTime& timeNew) { return SetTime(&timeNew); }
  // GDTR_MIN | GDTR_MAX as set; the limits as CTime (0 where unset).
  DWORD GetRange(CTime* pMinTime, CTime* pMaxTime) const;
  BOOL SetRange(const CTime* pMinTime, const CTime* pMaxTime);
};
