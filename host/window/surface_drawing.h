// Mode 13h drawn straight into the window's surface, cheaper than the
// renderer's clear and stretch: pixel for pixel what SDL's renderer draws.
#pragma once

#include <SDL.h>

#include <vector>

#include "host/media/image.h"

namespace host {

// Whether mode 13h can be drawn straight into surface: 32-bit pixels of
// 8-bit channels.
bool takes_direct_pixels(const SDL_Surface& surface);

// frame (RGB) enlarged by nearest neighbour into picture on surface (32-bit
// pixels of 8-bit channels), the rest of the surface black.
void draw_nearest(const Image& frame, SDL_Surface& surface, const SDL_Rect& picture);
// The same for the picture's rows [first_y, end_y) alone (counted from the
// picture's top), leaving the rest of the surface as it is.
void draw_nearest_rows(const Image& frame, SDL_Surface& surface, const SDL_Rect& picture, int first_y, int end_y);

// Nearest-neighbour source positions, as SDL's own stretch takes them (16.16
// fixed point, from the middle of the first step), so that every output
// pixel is the one SDL's renderer gives.
std::vector<int> nearest_sources(int source_size, int output_size);
// The first output position drawn from source position `source` or after
// it (sources as nearest_sources gives them, in order).
int first_drawn_from(const std::vector<int>& sources, int source);

}  // namespace host
