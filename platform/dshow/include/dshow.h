// DirectShow for applications: the interfaces, GUIDs, formats, event and result codes.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oaidl.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleauto.h>

#include "strmif.h"
#include "control.h"
#include "amvideo.h"
#include "evcode.h"
#include "edevdefs.h"
#include "uuids.h"
#include "errors.h"
#include "mmreg.h"
#include "qnetwork.h"
