// Layered windows (WS_EX_LAYERED): a top-level window shown with per-pixel alpha from a 32-bit
// premultiplied picture (UpdateLayeredWindow), or its painted content with a constant alpha and
// a colour key (SetLayeredWindowAttributes). Pictures of the window keep the alpha.
#pragma once

#include "win32/types.h"

// The blend record of AlphaBlend: BlendOp, BlendFlags, SourceConstantAlpha, AlphaFormat bytes.
typedef struct _BLENDFUNCTION BLENDFUNCTION;

#define ULW_COLORKEY 0x00000001
#define ULW_ALPHA 0x00000002
#define ULW_OPAQUE 0x00000004
#define ULW_EX_NORESIZE 0x00000008

#define LWA_COLORKEY 0x00000001
#define LWA_ALPHA 0x00000002

// Moves and sizes the window as asked (null: unchanged) and shows the source DC's pixels at
// srcPos (null: 0, 0) in the window's size: with ULW_ALPHA and AC_SRC_ALPHA as premultiplied
// colour with alpha, times the blend's constant alpha; ULW_COLORKEY makes the key colour clear.
// FALSE with ERROR_INVALID_PARAMETER for a window that is not layered or a missing source.
BOOL UpdateLayeredWindow(HWND hwnd, HDC hdcDst, POINT* dstPos, SIZE* size, HDC hdcSrc, POINT* srcPos, COLORREF key,
                         BLENDFUNCTION* blend, DWORD flags);
// The window's painted content shown with a constant alpha (LWA_ALPHA) and/or without the pixels
// of a colour (LWA_COLORKEY).
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
// FALSE for a window shown through UpdateLayeredWindow or never given attributes.
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags);
