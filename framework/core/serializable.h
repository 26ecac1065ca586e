// The archive contract of every stored object of the framework.
#pragma once

#include <afx.h>

struct IZRSerializable {
  // Stores into or loads from the archive, as its direction says.
  virtual void Serialize(CArchive& ar) = 0;
  virtual ~IZRSerializable() = default;
};
