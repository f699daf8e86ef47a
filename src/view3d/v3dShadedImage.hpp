#pragma once

#include "util/utMessage.hpp"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

class utOutputSet;
class v3dGraphicsView;

// Saving what the 3-D view shows (the shaded reliefs and the background, without the lines) as a
// picture file. The numbers 1 to 3 are those of the remembered "ImageType" setting.
enum class v3dImageType : std::int32_t { Bitmap = 1, Jpeg = 2, Gif = 3, Png = 4 };

enum class v3dSaveImageResult {
    Saved,
    NoPicture,   // a null picture, or a view without a pixel buffer that shows the scene as it is now
    UnknownType, // the file name's extension names no type this can write
    WriteFailed,
};

// Where the file type last used is remembered.
inline constexpr const char* kSaveImageSection = "SaveImage";
inline constexpr const char* kImageTypeEntry = "ImageType";
inline constexpr const char* kUnknownImageTypeText = "Unknown image type selected";
// Shown before the first GIF of a run is saved from a view with a gradient background.
utMessage GifBackgroundWarning();

// The type that a file name's extension asks for, without regard to case: "bmp", "jpg", "gif" or
// "png". Any other extension, "jpeg" included, asks for none.
std::optional<v3dImageType> ImageTypeOfPath(const std::filesystem::path& path);

// The picture as a complete file of the type; GIF first reduces it to at most 256 colours with an
// octree palette. None when it cannot be encoded.
std::optional<std::vector<std::uint8_t>> EncodeImage(const QImage& image, v3dImageType type);

// Writes the picture to the path in the type its extension names; a read-only file is replaced only
// with replaceReadOnly. With a set, the file replaces its target when the set is committed.
v3dSaveImageResult SaveImage(const QImage& image, const std::filesystem::path& path, bool replaceReadOnly = false,
                             utOutputSet* together = nullptr);
// Writes the view's shaded picture, at the window's size, to the path in the type its extension names.
v3dSaveImageResult SaveShadedImage(const v3dGraphicsView& view, const std::filesystem::path& path,
                                   bool replaceReadOnly = false);

// True, once per run, when a GIF is about to be saved from a view with a gradient background, which
// bands in 256 colours: the caller shows GifBackgroundWarning.
bool TakeGifBackgroundWarning(const v3dGraphicsView& view);
