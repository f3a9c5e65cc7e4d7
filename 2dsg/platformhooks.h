#pragma once
// The platform library calls of the frame and the scene teardown, in one place.

// Aborts every pending HTTP request of the project (ghttp_CloseAll).
void applicationCloseAllHttp();
// Per-frame housekeeping of the texture store (gtexture_tick).
void applicationTickTextures();
