// Where the graph builder sends a source name: DVD folders (VIDEO_TS.IFO), DVD images (".iso") and
// audio-CD tracks by their ending,
// URLs and stream schemes by the scheme after any white space at the start, anything else to
// the graph's own source selection.
#pragma once

#include <cstddef>
#include <string_view>

enum class SourceRoute { Dvd, CdAudio, Url, StreamSource, Network, Rtsp, Zrsf, Graph };

// *schemeStart: where the name's scheme starts (after white space); 0 for the suffix routes.
SourceRoute RouteSourceName(std::u16string_view name, size_t* schemeStart);
