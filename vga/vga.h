// Direct drawing into the visible mode-13h frame: mode switches, pixels,
// lines that may climb a colour ramp, and rectangle outlines. No clipping
// and no back buffer: every store shows at once, and erasing is drawing
// again in colour 0.
#pragma once

#include "platform/far_ptr.h"

// The start of the frame, 0xA000:0000.
extern pc::far_ptr vga;

void vga_mode();   // 320 x 200, 256 colours; clears the frame, loads the default palette
void text_mode();  // 80 x 25 colour text

void clear(int color);
void plot(int x, int y, unsigned char color);
// From (x1, y1) towards (x2, y2), the end point left out; the colour rises by
// one per pixel while it is below end_index.
void line(int x1, int y1, int x2, int y2, unsigned char color, int end_index);
// A line whose ramp end comes from the start colour.
void fadeline(int x1, int y1, int x2, int y2, unsigned char color);
// The outline of the rectangle with corners (x1, y1) and (x2, y2); the corner
// (x2, y2) is never drawn.
void square(int x1, int y1, int x2, int y2, unsigned int color);
