#include "gtexture.h"

namespace {
ShaderEngine* g_engine = nullptr;
}

void gtexture_init() {}

void gtexture_cleanup() { g_engine = nullptr; }

void gtexture_set_engine(ShaderEngine* engine) { g_engine = engine; }

ShaderEngine* gtexture_get_engine() { return g_engine; }
