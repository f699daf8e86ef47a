#pragma once

#include "relief/PictureReduction.hpp"

class QIODevice;

// Decodes a PNG file row by row with libpng, keeping only the rows the sizing takes, so that the
// memory used does not grow with the picture's height (interlaced files keep the full width of the
// rows taken). Every colour type and bit depth reads as 8-bit RGB; transparency is composited over
// white. A file that ends early or fails its checks is Damaged. With exact, tells whether every PNG
// reader decodes the file to exactly the picture: 8-bit grey, RGB or palette pixels without
// transparency, none left out by the sizing, and the rest of the file read without a fault or warning.
OpenedPicture ReadPngPicture(QIODevice& device, PictureSizing sizing, bool* exact = nullptr);
