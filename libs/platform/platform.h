// The whole platform library and the virtual file system, for the shell.
#pragma once

#include "libs/vfs/gpath.h"
#include "libs/vfs/gstdio.h"
#include "gaudio.h"
#include "gapplication.h"
#include "gevent.h"
#include "ggeolocation.h"
#include "ghttp.h"
#include "gimage.h"
#include "ginput.h"
#include "glog.h"
#include "gtexture.h"
#include "gui.h"
