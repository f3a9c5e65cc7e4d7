#pragma once
// The data of the engine's own font: 95 glyphs (code points 32 to 126) drawn on
// a 5 x 7 grid with two rows below the baseline for descenders.

// The metrics in the numeric glyph format: a leading integer, then per glyph
// "code x y width height left top advance 0" (advance in 1/64 units).
const char* builtinFontMetrics();

enum { BUILTIN_FONT_IMAGE_SIZE = 128 };
// 128 x 128 coverage bytes, rows from the top: 0 transparent, 255 ink.
const unsigned char* builtinFontCoverage();
