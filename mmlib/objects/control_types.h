// What the library's visible controls share on their automation face: the stock appearance
// enumerations and the identifiers of the stock mouse and keyboard events.
#pragma once

#include <oaidl.h>

enum zrmmAppearance : LONG {
  zrmmFlat = 0,
  zrmm3d = 1,
};

enum zrmmBorderStyle : LONG {
  zrmmNone = 0,
  zrmmFixedSingle = 1,
};

enum zrmmMousePointer : LONG {
  zrmmDefault = 0,
  zrmmArrow = 1,
  zrmmCrosshair = 2,
  zrmmIbeam = 3,
  zrmmIconPointer = 4,
  zrmmSizePointer = 5,
  zrmmSizeNESW = 6,
  zrmmSizeNS = 7,
  zrmmSizeNWSE = 8,
  zrmmSizeWE = 9,
  zrmmUpArrow = 10,
  zrmmHourglass = 11,
  zrmmNoDrop = 12,
  zrmmArrowHourglass = 13,
  zrmmArrowQuestion = 14,
  zrmmSizeAll = 15,
  zrmmCustom = 99,
};

// The stock events every visible control fires, with the same identifiers.
enum : DISPID {
  DISPID_zrmmCtrl_Click = -600,
  DISPID_zrmmCtrl_DblClick = -601,
  DISPID_zrmmCtrl_KeyDown = -602,
  DISPID_zrmmCtrl_KeyPress = -603,
  DISPID_zrmmCtrl_KeyUp = -604,
  DISPID_zrmmCtrl_MouseDown = -605,
  DISPID_zrmmCtrl_MouseMove = -606,
  DISPID_zrmmCtrl_MouseUp = -607,
};
