#pragma once

#include <cstdint>

class Picture;
class rlfRelief;

// Turns the picture into depths on the relief of the same size, cell (x, y) from pixel (x, y):
// darker pixels deeper (lighter ones with invert), the lightest cell at floorPercent of depth
// below 0 and a cell one full grey unit darker at depth below 0. A contrast above 0 steepens the
// grey scale first, as Picture::ApplyContrast would. Cells without data stay so, and the relief no longer
// shows the picture: the preview's material colours it. False, changing nothing, without
// picture or relief.
bool ConvertPictureToRelief(const Picture* picture, rlfRelief* relief, double depth, bool invert,
                            std::int32_t contrast, double floorPercent);
