// The MFC core: strings, CObject and run-time classes, exceptions, files, archives, time and
// the collection classes.
#pragma once

#include <windows.h>

#include <afxstr.h>
#include <afxobject.h>
#include <afxexcept.h>
#include <afxfile.h>
#include <afxarchive.h>
#include <afxtime.h>
#include <afxtempl.h>
#include <afxcoll.h>
