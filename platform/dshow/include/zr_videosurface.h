// The video renderer's hook for a window layer. Headless, the renderer keeps the last frame
// drawn (IBasicVideo::GetCurrentImage reads it) and the IVideoWindow properties; a window that
// wants to show the video gives the renderer an IZrVideoSurface through IZrVideoSurfaceHost
// (QueryInterface on the renderer) and is then handed every frame when it is due and every
// change of the window properties.
#pragma once

#include <control.h>
#include <strmif.h>

// One frame as the renderer received it.
struct ZrVideoFrame {
  GUID subtype;      // MEDIASUBTYPE_RGB32, RGB24, RGB565, RGB555, YUY2, UYVY, I420 or YV12
  LONG width;        // pixels
  LONG height;       // pixels, always positive
  BOOL bottomUp;     // RGB rows stored bottom-up, as in a DIB (YUV is always top-down)
  LONG stride;       // bytes per row of the first plane (the chroma planes of I420/YV12 have half)
  const BYTE* data;  // the frame's bytes, valid during the call only
  DWORD size;        // bytes at data
  REFERENCE_TIME start;  // stream time of the frame (0 when it has none)
  // When not null, a surface that takes a reference (AddRef) keeps data valid and unchanged
  // until its Release, instead of copying the bytes.
  IUnknown* keeper;
};

// The video window's properties, as IVideoWindow and IBasicVideo set them.
struct ZrVideoWindowState {
  OAHWND owner;
  OAHWND messageDrain;
  LONG left, top, width, height;
  LONG windowStyle, windowStyleEx;
  LONG windowState;  // SW_ value
  BOOL visible;
  BOOL fullScreen;
  BOOL cursorHidden;
  LONG borderColor;  // COLORREF
  RECT source;       // the part of the video shown
  RECT destination;  // where in the window it goes
};

// The window layer registers a window class of this name. The renderer makes its window of it
// (hidden, lpCreateParams its IZrVideoSurfaceHost, not counted), whose procedure gives the
// renderer its surface; without the class the renderer stays headless.
#define ZR_VIDEO_WINDOW_CLASS u"ZrVideoRenderer"
// Posted to that window by a renderer that goes away on another thread: the window destroys
// itself.
#define WM_ZR_VIDEO_WINDOW_DESTROY (WM_USER + 0x3F0)

// Implemented by the window layer. Calls come from the renderer's streaming thread (frames)
// or from the thread changing the properties; they must not call back into the renderer.
ZR_INTERFACE(IZrVideoSurface, "9B4ED113-FC59-4A56-A0ED-000D0059443F") : public IUnknown {
  STDMETHOD(DrawFrame)(const ZrVideoFrame* frame) PURE;
  STDMETHOD(WindowChanged)(const ZrVideoWindowState* state) PURE;
};

// Answered by the video renderer.
ZR_INTERFACE(IZrVideoSurfaceHost, "8BFFDB11-1BD0-423D-93E8-BF4584577C31") : public IUnknown {
  // Gives the surface (held with a reference; null takes it back). The surface is told the
  // window state at once and is given the current frame, when there is one.
  STDMETHOD(SetSurface)(IZrVideoSurface* surface) PURE;
  STDMETHOD(GetWindowState)(ZrVideoWindowState* state) PURE;
  // Draws the current frame again (S_FALSE when there is none).
  STDMETHOD(Repaint)() PURE;
};
