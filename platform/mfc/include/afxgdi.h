// Device contexts and GDI objects as classes: thin owners of the GDI handles. FromHandle gives a
// temporary object for a handle that no object owns; temporaries live until the thread's next
// idle time.
#pragma once

#include <afxmsgmap.h>

#include <typeinfo>

// Pens, brushes, fonts, bitmaps and regions share one handle slot in their base class, and a
// device context has two: one for output and one that text measuring reads. Creating calls go
// through Attach, which takes a handle only into an empty object, so each object holds at most
// one. Selecting an object into a device context returns the replaced one as a typed temporary,
// which the caller selects back before its own object is destroyed. The paint, client and
// off-screen classes tie acquiring and giving back a drawing surface to a C++ scope.
class CWnd;
class CGdiObject;

// The thread's temporary wrapper of a handle, of the wrapper class T.
// kind: the wrapper's type (&typeid(T)).
CGdiObject* AfxFindTempGdiObject(HGDIOBJ h, const void* kind);
// The same kind value must be used here and in the lookup, because it is what makes the downcast
// in AfxTempGdiObject valid.
void AfxAddTempGdiObject(CGdiObject* object, const void* kind);
template <class T>
T* AfxTempGdiObject(HGDIOBJ h);

class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)

 public:
  CGdiObject() = default;
  // The derived classes declare no destructor of their own, so this one serves them all. A handle
  // that must outlive the object has to be taken out with Detach first.
  ~CGdiObject() override { DeleteObject(); }
  // Copying is barred because two objects holding one handle would both delete it.
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  static CGdiObject* FromHandle(HGDIOBJ h);
  BOOL Attach(HGDIOBJ h) {
    // Refusing a null handle lets the creating methods pass an API result straight in: a failed
    // creation comes back as FALSE and the object stays empty. It also refuses when a handle is
    // already held, so an object must be emptied before reuse.
    if (m_hObject != nullptr || h == nullptr) return FALSE;
    m_hObject = h;
    return TRUE;
  }
  // Hands the handle to the caller, who must now delete it. The object is empty afterwards and can
  // be attached again.
  HGDIOBJ Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
  }
  BOOL DeleteObject();
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  BOOL CreateStockObject(int nIndex) {
    m_hObject = ::GetStockObject(nIndex);
    return m_hObject != nullptr;
  }

  HGDIOBJ m_hObject = nullptr;
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)

 public:
  CPen() = default;
  // A constructor cannot return the result of CreatePen, so test GetSafeHandle for null to learn
  // whether the pen exists.
  CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
  static CPen* FromHandle(HPEN h) { return AfxTempGdiObject<CPen>(h); }
  BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    return Attach(::CreatePen(nPenStyle, nWidth, crColor));
  }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)

 public:
  CBrush() = default;
  explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
  static CBrush* FromHandle(HBRUSH h) { return AfxTempGdiObject<CBrush>(h); }
  BOOL CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }
  BOOL CreateSysColorBrush(int nIndex) { return Attach(::GetSysColorBrush(nIndex)); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)

 public:
  static CFont* FromHandle(HFONT h) { return AfxTempGdiObject<CFont>(h); }
  BOOL CreateFontIndirect(const LOGFONTA* lpLogFont) { return Attach(::CreateFontIndirectA(lpLogFont)); }
  // Returns the number of bytes copied, 60 for a full LOGFONTA, and 0 on failure, so test for
  // nonzero rather than comparing with TRUE.
  int GetLogFont(LOGFONTA* pLogFont) { return ::GetObjectA(m_hObject, sizeof(LOGFONTA), pLogFont); }
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)

 public:
  static CBitmap* FromHandle(HBITMAP h) { return AfxTempGdiObject<CBitmap>(h); }
  // The bitmap takes its color format from what pDC has selected. A new memory DC holds a 1 x 1
  // monochrome bitmap, so passing one gives a monochrome result; pass the window or target DC for
  // color.
  BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
  // A bitmap resource of the resource module (else of the program).
  BOOL LoadBitmap(LPCTSTR lpszResourceName);
  // MAKEINTRESOURCE carries the number in the pointer value itself, so the name overload must
  // treat its argument as a possible ID and not read it as text.
  BOOL LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCE(nIDResource)); }
  int GetBitmap(BITMAP* pBitMap) { return ::GetObjectA(m_hObject, sizeof(BITMAP), pBitMap); }
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)

 public:
  static CRgn* FromHandle(HRGN h) { return AfxTempGdiObject<CRgn>(h); }
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }
};

template <class T>
T* AfxTempGdiObject(HGDIOBJ h) {
  if (h == nullptr) return nullptr;
  // The lookup uses the type as well as the handle. One HPEN may therefore have both a CPen and a
  // CGdiObject wrapper, and each cast stays correct.
  if (CGdiObject* p = AfxFindTempGdiObject(h, &typeid(T))) return static_cast<T*>(p);
  T* object = new T;
  // The handle is only borrowed: it still belongs to whoever created it. Callers should not keep
  // the returned pointer or delete it.
  object->m_hObject = h;
  AfxAddTempGdiObject(object, &typeid(T));
  return object;
}

class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)

 public:
  CDC() = default;
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  static CDC* FromHandle(HDC hDC);
  BOOL Attach(HDC hDC) {
    if (m_hDC != nullptr || hDC == nullptr) return FALSE;
    // Both handles start out equal, so measuring sees the same font and settings that drawing
    // uses.
    m_hDC = m_hAttribDC = hDC;
    return TRUE;
  }
  HDC Detach() {
    HDC h = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    return h;
  }
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  // A null pDC asks for a memory DC compatible with the screen. This object must be empty
  // beforehand, since Attach refuses a second handle.
  BOOL CreateCompatibleDC(CDC* pDC) { return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr)); }
  BOOL DeleteDC();

  // Answers the object of the same kind that it replaces, as a temporary object.
  CGdiObject* SelectObject(CGdiObject* pObject) {
    return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject ? pObject->m_hObject : nullptr));
  }
  // The typed overloads let callers keep the old object without a cast. A null argument selects
  // nothing and gives null back, as AfxTempGdiObject maps a null handle to a null pointer.
  CPen* SelectObject(CPen* pPen) { return AfxTempGdiObject<CPen>(SelectHandle(pPen)); }
  CBrush* SelectObject(CBrush* pBrush) { return AfxTempGdiObject<CBrush>(SelectHandle(pBrush)); }
  CFont* SelectObject(CFont* pFont) { return AfxTempGdiObject<CFont>(SelectHandle(pFont)); }
  CBitmap* SelectObject(CBitmap* pBitmap) { return AfxTempGdiObject<CBitmap>(SelectHandle(pBitmap)); }
  CGdiObject* SelectStockObject(int nIndex) { return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(nIndex))); }

  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }

  void FillRect(LPCRECT r, CBrush* pBrush) { ::FillRect(m_hDC, r, pBrush ? static_cast<HBRUSH>(*pBrush) : nullptr); }
  void FillSolidRect(LPCRECT r, COLORREF c);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
    // Turns a size into edges: x 10, y 20, cx 30, cy 5 becomes left 10, top 20, right 40, bottom
    // 25.
    CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, c);
  }
  CPoint MoveTo(int x, int y) {
    // Receives the previous position, which is what the caller gets; zeroed so that a failed call
    // gives (0, 0).
    POINT p{};
    ::MoveToEx(m_hDC, x, y, &p);
    return CPoint(p);
  }
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  BOOL TextOut(int x, int y, LPCTSTR text, int len) { return ::TextOut(m_hDC, x, y, text, len); }
  BOOL TextOut(int x, int y, const CString& s) { return TextOut(x, y, s, s.GetLength()); }
  BOOL BitBlt(int x, int y, int w, int h, CDC* pSrc, int sx, int sy, DWORD rop) {
    // A null source is for raster operations that read no source, such as PATCOPY or BLACKNESS.
    return ::BitBlt(m_hDC, x, y, w, h, pSrc ? pSrc->m_hDC : nullptr, sx, sy, rop);
  }
  BOOL StretchBlt(int x, int y, int w, int h, CDC* pSrc, int sx, int sy, int sw, int sh, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, pSrc ? pSrc->m_hDC : nullptr, sx, sy, sw, sh, rop);
  }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  // Returns a level for RestoreDC, or 0 on failure. RestoreDC(-1) undoes the latest save, so
  // nested saves can be unwound without keeping the numbers.
  int SaveDC() { return ::SaveDC(m_hDC); }
  BOOL RestoreDC(int nSavedDC) { return ::RestoreDC(m_hDC, nSavedDC); }
  BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
  BOOL DrawIcon(POINT p, HICON hIcon) { return DrawIcon(p.x, p.y, hIcon); }

  // ---- text ----
  // DrawText with its DT_ flags: the height of the text (DT_CALCRECT: lpRect made to fit).
  int DrawText(LPCTSTR text, int nCount, LPRECT lpRect, UINT nFormat) {
    return ::DrawText(m_hDC, text, nCount, lpRect, nFormat);
  }
  int DrawText(const CString& s, LPRECT lpRect, UINT nFormat) {
    return DrawText(s, s.GetLength(), lpRect, nFormat);
  }
  // The text is not const because DT_MODIFYSTRING lets the API write the shortened text back, with
  // up to four characters more than were passed. The buffer needs room for them.
  int DrawTextEx(LPTSTR text, int nCount, LPRECT lpRect, UINT nFormat, LPDRAWTEXTPARAMS lpParams) {
    return ::DrawTextExA(m_hDC, text, nCount, lpRect, nFormat, lpParams);
  }
  BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR text, UINT nCount, LPINT lpDxWidths) {
    return ::ExtTextOut(m_hDC, x, y, nOptions, lpRect, text, nCount, lpDxWidths);
  }
  BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& s, LPINT lpDxWidths) {
    return ExtTextOut(x, y, nOptions, lpRect, s, static_cast<UINT>(s.GetLength()), lpDxWidths);
  }
  // Width and height of the text in the selected font (0 x 0 when it cannot be measured).
  CSize GetTextExtent(LPCTSTR text, int nCount) const {
    SIZE size{0, 0};
    // Resets the size on failure so that no partly written value reaches a layout calculation.
    if (!::GetTextExtentPoint32A(m_hAttribDC, text, nCount, &size)) size = SIZE{0, 0};
    return CSize(size);
  }
  CSize GetTextExtent(const CString& s) const { return GetTextExtent(s, s.GetLength()); }
  CSize GetOutputTextExtent(LPCTSTR text, int nCount) const { return GetTextExtent(text, nCount); }
  CSize GetOutputTextExtent(const CString& s) const { return GetTextExtent(s); }
  BOOL GetTextMetrics(LPTEXTMETRICA lpMetrics) const { return ::GetTextMetricsA(m_hAttribDC, lpMetrics); }
  BOOL GetOutputTextMetrics(LPTEXTMETRICA lpMetrics) const { return ::GetTextMetricsA(m_hDC, lpMetrics); }
  int GetTextFace(int nCount, LPTSTR lpszFacename) const { return ::GetTextFaceA(m_hAttribDC, nCount, lpszFacename); }
  int GetTextFace(CString& rString) const;
  UINT SetTextAlign(UINT nFlags) { return ::SetTextAlign(m_hDC, nFlags); }
  UINT GetTextAlign() const { return ::GetTextAlign(m_hAttribDC); }
  CFont* GetCurrentFont() const {
    // The wrapper does not own the font. Use it at once, for example to read its LOGFONT, and do
    // not store it.
    return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
  }

  HDC m_hDC = nullptr;
  HDC m_hAttribDC = nullptr;

 private:
  HGDIOBJ SelectHandle(CGdiObject* pObject) {
    return ::SelectObject(m_hDC, pObject ? pObject->m_hObject : nullptr);
  }
};

// BeginPaint/EndPaint for the window's WM_PAINT.
class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)

 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC() override;
  // BeginPaint fills this and EndPaint needs the same data. Its rcPaint tells which part of the
  // client area needs drawing.
  PAINTSTRUCT m_ps{};

 protected:
  // Kept because EndPaint takes the window as well as the paint data.
  HWND m_hWnd;
};

// GetDC/ReleaseDC of the window's client area.
class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)

 public:
  explicit CClientDC(CWnd* pWnd);
  ~CClientDC() override;

 protected:
  // Kept because ReleaseDC needs the window along with the DC.
  HWND m_hWnd;
};

// Drawing off-screen: a bitmap as large as the target's area, copied onto the target (the
// rectangle only) when the object goes.
class CMemDC {
 public:
  CMemDC(CDC& dc, const CRect& rect);
  CMemDC(CDC& dc, CWnd* pWnd);  // the window's client area
  ~CMemDC();
  CMemDC(const CMemDC&) = delete;
  CMemDC& operator=(const CMemDC&) = delete;

  // The DC to draw on: the memory DC, or the target when none could be made.
  CDC& GetDC() { return m_bMemDC ? m_dcMem : m_dc; }
  // When this is FALSE, GetDC answers the target itself, so drawing appears at once instead of
  // when the object goes.
  BOOL IsMemDC() const { return m_bMemDC; }

 private:
  void Init();

  // A reference, so the target DC must outlive this object: the copy back happens at destruction.
  CDC& m_dc;
  CRect m_rect;
  BOOL m_bMemDC = FALSE;
  CDC m_dcMem;
  CBitmap m_bmp;
  // The bitmap that m_dcMem held before m_bmp. It has to be selected back before the members go,
  // because m_bmp is destroyed before m_dcMem and GDI does not delete a bitmap that is still
  // selected.
  HGDIOBJ m_hOldBmp = nullptr;
};
