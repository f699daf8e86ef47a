#pragma once

#include "relief/PictureReduction.hpp"

class QIODevice;

// Decodes a PNG file row by row with libpng, keeping only the rows the sizing takes, so that the
// memory used does not grow with the picture's height (interlaced files keep the full width of the
// rows taken). Every colour type and bit depth reads as 8-bit RGB; transparency is composited over
// white. A file that ends early or fails its checks is Damaged.
OpenedPicture ReadPngPicture(QIODevice& device, PictureSizing sizing);
