// The Matroska element table as data: each element's ID, its parent and the kind of its payload.
#pragma once

#include <cstddef>
#include <cstdint>

enum class MkvKind : uint8_t {
  Master,    // walked
  UInt,      // CMkvUInt
  Int,       // CMkvInt
  Float,     // CMkvFloat
  Bytes,     // byte array
  String,    // byte string
  Utf8,      // UTF-8 text kept as a wide string
  Id,        // an element ID
  Position,  // payload position and size only
  Block,     // Block or SimpleBlock
};

struct MkvElementInfo {
  uint32_t id;
  uint32_t parent;  // 0: top level
  MkvKind kind;
  const char* name;
};

const MkvElementInfo* MkvElementTable(size_t* pCount);
// The table's row for an ID, or nullptr.
const MkvElementInfo* MkvFindElement(uint32_t id);
// Depth of an element in the tree (EBML and Segment 0, Segment children 1, ...); -1 when unknown.
int MkvElementLevel(uint32_t id);
// Elements that may stand inside themselves (chapter atoms).
bool MkvElementNests(uint32_t id);
// The eight IDs that the Segment-level resynchronisation looks for.
bool MkvIsSegmentLevelId(uint32_t id);
