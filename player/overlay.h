#pragma once
// The information overlay: a block of tiny dot-matrix text in the top-left
// corner of the canvas (version, local addresses, hardware size, logical size
// while a project runs, zoom), every lit dot one square through the shader
// engine's flat-colour program. It is the whole canvas while no project runs.
#include <string>
#include <vector>

// Draws the overlay through the current engine's matrices.
void InfoOverlay(int hardwareWidth, int hardwareHeight, int zoomPercent, int logicalWidth, int logicalHeight,
                 bool running, const float canvasColor[3], const float infoColor[3]);
// The text with its first glyph's top-left dot at (s*c, s*r), in the ink colour.
void DotMatrixText(const char* text, int s, int c, int r);
void refreshAddressList();

// The overlay drawn upright at one unit per pixel of a drawing surface of
// `surfaceWidth` x `surfaceHeight`, whatever matrices the scene left: it sets
// its own projection and model and puts the engine's back afterwards.
void drawInfoOverlay(int surfaceWidth, int surfaceHeight, int hardwareWidth, int hardwareHeight, int zoomPercent,
                     int logicalWidth, int logicalHeight, bool running, const float canvasColor[3],
                     const float infoColor[3]);

// Columns (dots) the text takes, the dark column after each glyph included.
int dotMatrixTextColumns(const char* text);
// Width in dots of one glyph; -1 for a character without a picture.
int dotMatrixGlyphWidth(char c);
// Whether the dot at (row, column) of the glyph is lit.
bool dotMatrixGlyphDot(char c, int row, int column);

// The addresses shown, as last refreshed.
const std::vector<std::string>& overlayAddressList();
// Where refreshAddressList takes its addresses from (listLocalAddresses by
// default; null restores it), and the call counter back to 0. For tests.
typedef std::vector<std::string> (*OverlayAddressSource)();
void setOverlayAddressSource(OverlayAddressSource source);
void resetInfoOverlay();

// Makes the canvas draw this overlay at the end of its frames.
void installInfoOverlay();
void uninstallInfoOverlay();
