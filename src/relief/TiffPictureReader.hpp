#pragma once

#include "relief/PictureReduction.hpp"

class QIODevice;

// Decodes the first image of a TIFF file with libtiff in bands of rows, decoding only the bands
// that hold rows the sizing takes, so that the memory used does not grow with the picture's height.
// Every photometric kind libtiff converts (grey, palette, RGB, YCbCr, CMYK; 1 to 16 bits, strips or
// tiles) reads as 8-bit RGB; transparency is composited over white. A file that ends early or
// fails to decode is Damaged.
OpenedPicture ReadTiffPicture(QIODevice& device, PictureSizing sizing);
