// Texture store. Textures and render targets are made through the engine set
// here; the rest of the store comes with the texture factory.
#pragma once

class ShaderEngine;

void gtexture_init();
void gtexture_cleanup();

// The engine the store makes its textures through; null while none exists.
void gtexture_set_engine(ShaderEngine* engine);
ShaderEngine* gtexture_get_engine();
