// Mode 13h drawn straight into the window's surface, cheaper than the
// renderer's clear and stretch: pixel for pixel what SDL's renderer draws.
#pragma once

#include <SDL.h>

#include "host/media/image.h"
#include "host/media/picture_geometry.h"

namespace host {

// Whether mode 13h can be drawn straight into surface: 32-bit pixels of
// 8-bit channels.
bool takes_direct_pixels(const SDL_Surface& surface);

// frame (RGB) enlarged by nearest neighbour into picture on surface (32-bit
// pixels of 8-bit channels), the rest of the surface black.
void draw_nearest(const Image& frame, SDL_Surface& surface, const PictureRect& picture);
// The same for the picture's rows [first_y, end_y) alone (counted from the
// picture's top), leaving the rest of the surface as it is.
void draw_nearest_rows(const Image& frame, SDL_Surface& surface, const PictureRect& picture, int first_y, int end_y);

}  // namespace host
