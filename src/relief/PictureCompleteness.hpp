#pragma once

#include <QByteArray>

class QIODevice;

// Whether the picture file in the device holds all of its picture, for the formats whose decoder
// quietly fills what is missing: a JPEG file decodes without running out of data or meeting
// corrupt entropy-coded data, the first image of a GIF file has all its rows, and a BMP file
// holds all its pixel rows (all its run-length data up to its end mark). The format is the
// reader's name for it ("jpeg", "gif", "bmp"); other formats count as complete. Reads the device
// from its start.
bool IsPictureComplete(QIODevice& device, const QByteArray& format);
