// Texture store: every GPU texture and render target of the process, made
// through the engine set here, each under an integer id with a user count.
//
// Flags as the texture factory passes them: wrap 1 = clamp, 0 = repeat;
// filter 1 = linear, 0 = nearest. Format and packing are ShaderTexture codes.
// Textures made with a signature (for example a file name and its settings)
// are found again by gtexture_reuse while they live.
#pragma once

#include <cstddef>

class ShaderEngine;
class ShaderTexture;
class ShaderBuffer;

// Largest width or height the store makes.
#define GTEXTURE_MAX_SIZE 16384

void gtexture_init();
// Forgets every texture (deleting its engine objects) and the engine.
void gtexture_cleanup();

// The engine the store makes its textures through; null while none exists.
void gtexture_set_engine(ShaderEngine* engine);
ShaderEngine* gtexture_get_engine();
// Changes with every gtexture_set_engine call, so that holders of engine-side
// objects can tell that the engine they were made for has gone.
unsigned gtexture_engineGeneration();

// A new texture with one user from `pixels` (4 bytes a pixel for RGBA bytes,
// 3 for RGB bytes, 2 for the 16-bit packings). An empty or null signature is
// never reused. Returns the new id, or 0 (no engine, or a size outside
// 1..GTEXTURE_MAX_SIZE).
int gtexture_create(int width, int height, int format, int packing, int wrap, int filter,
                    const void* pixels, const void* signature, int siglength);
// The id of a live texture made with the same four values and signature bytes,
// with one user more; 0 when there is none.
int gtexture_reuse(int format, int packing, int wrap, int filter, const void* signature,
                   int siglength);
// Drops one user; true when this call released the last one, which frees the
// texture (and the render target over it). Unknown ids give false.
bool gtexture_delete(int id);

// One pointer per id for the caller; the store never frees it.
void gtexture_setUserData(int id, void* userData);
void* gtexture_getUserData(int id);

// The engine texture behind an id (render targets included); null for unknown ids.
ShaderTexture* gtexture_getInternalTexture(int id);

// A zeroed RGBA texture of the given size with a render target over it, one user.
// 0 when there is no engine or the size is outside 1..GTEXTURE_MAX_SIZE.
int gtexture_RenderTargetCreate(int width, int height, int wrap, int filter);
ShaderBuffer* gtexture_RenderTargetGetFBO(int id);
// Draws into `buffer` from now on (null: the window); returns the one before.
ShaderBuffer* gtexture_BindRenderTarget(ShaderBuffer* buffer);

// Scratch textures for engine workarounds (RGBA, clamp, nearest).
ShaderTexture* gtexture_TempTextureCreate(int width, int height);
void gtexture_TempTextureDelete(ShaderTexture* texture);

// Per-frame housekeeping; deletion is immediate, so there is nothing to do yet.
void gtexture_tick();

// Bytes of texture memory in use: width x height x bytes a pixel of every live
// texture, render targets at 4 bytes a pixel.
size_t gtexture_getMemoryUsage();

// For inspection: the user count of an id (0 when unknown) and the number of
// live textures.
int gtexture_getUserCount(int id);
int gtexture_getTextureCount();
