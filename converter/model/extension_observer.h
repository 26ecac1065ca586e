// The extension that observes its host lives with the extension family.
#pragma once

#include "engine/extension.h"
