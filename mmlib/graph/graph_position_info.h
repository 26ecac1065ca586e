// The position record that the conversion and playback objects hand to the graph builder's
// position operations. The caller zeroes it and sets the duration to -1 before the call.
#pragma once

#include <windows.h>

struct GraphPositionInfo {
  LONGLONG dvrValue0;   // DVR graph only: from the DVR source
  LONGLONG dvrValue1;   // DVR graph only: from the DVR source
  double rangeStart;    // DVR graph: start of the seekable range
  double dvrPosition;   // DVR graph: current position in the DVR source's unit
  double duration;      // seconds (DVR graph: end of the range); -1 until known
  double position;      // current position in seconds
};
