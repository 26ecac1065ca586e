// The application object's resources: the splash picture.
#include "app/app.h"

#include "win32/module.h"

namespace {

const unsigned char kSplashPng[] = {
#include "app/appcore_splash_png.inc"
};

const win32::ResourceItem kResources[] = {
    {RT_RCDATA, MAKEINTRESOURCEA(IDB_QV_SPLASH), kSplashPng, sizeof kSplashPng},
};
ZR_DECLARE_RESOURCE_ITEMS(kResources);

}  // namespace
