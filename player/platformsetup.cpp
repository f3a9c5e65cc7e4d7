#include "platformsetup.h"

#include "libs/platform/platform.h"

void setUpPlayerDrives()
{
    gpath_init();
    gpath_addDrivePrefix(GPATH_DRIVE_RESOURCE, "|R|");
    gpath_addDrivePrefix(GPATH_DRIVE_RESOURCE, "|r|");
    gpath_addDrivePrefix(GPATH_DRIVE_DOCUMENTS, "|D|");
    gpath_addDrivePrefix(GPATH_DRIVE_DOCUMENTS, "|d|");
    gpath_addDrivePrefix(GPATH_DRIVE_TEMPORARY, "|T|");
    gpath_addDrivePrefix(GPATH_DRIVE_TEMPORARY, "|t|");
    gpath_setDriveFlags(GPATH_DRIVE_RESOURCE, 5);
    gpath_setDriveFlags(GPATH_DRIVE_DOCUMENTS, 6);
    gpath_setDriveFlags(GPATH_DRIVE_TEMPORARY, 6);
    gpath_setAbsolutePathFlags(6);
    gpath_setDefaultDrive(GPATH_DRIVE_RESOURCE);
}

void initPlayerModules()
{
    gvfs_init();
    gevent_Init();
    gapplication_init();
    ginput_init();
    ggeolocation_init();
    ghttp_Init();
    gui_init();
    gtexture_init();
    gaudio_Init();
}

void cleanupPlayerModules()
{
    // The geolocation module has no shutdown entry.
    gaudio_Cleanup();
    gtexture_cleanup();
    gui_cleanup();
    ghttp_Cleanup();
    ginput_cleanup();
    gapplication_cleanup();
    gevent_Cleanup();
    gvfs_cleanup();
    gpath_cleanup();
}
