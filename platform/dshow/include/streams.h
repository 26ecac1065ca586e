// The DirectShow base classes: everything a filter module needs.
#pragma once

#include <dshow.h>
#include <olectl.h>
#include <ks.h>
#include <ksmedia.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>

#include "streams/wxutil.h"
#include "streams/combase.h"
#include "streams/dllsetup.h"
#include "streams/fourcc.h"
#include "streams/reftime.h"
#include "streams/mtype.h"
#include "streams/amfilter.h"
#include "streams/ctlutil.h"
#include "streams/transfrm.h"
#include "streams/transip.h"
#include "streams/renbase.h"
#include "streams/source.h"
#include "streams/asyncio.h"
#include "streams/asyncrdr.h"
#include "streams/schedule.h"
#include "streams/refclock.h"
#include "streams/outputq.h"
#include "streams/strmctl.h"
#include "streams/pstream.h"
#include "streams/cprop.h"
