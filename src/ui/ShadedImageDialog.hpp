#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class utSettingsStore;
class v3dGraphicsView;

// Saving the view's shaded picture through a file dialog. The file type is a number 1 to 4 (bitmap,
// JPEG, GIF, PNG): the position of its filter in the dialog, remembered as "ImageType" of the
// "SaveImage" settings section.

// The dialog's filters, in the order of the type numbers.
QStringList ShadedImageFilters();
// The extension of a type ("bmp", "jpg", "gif", "png"); empty for any other number.
QString ImageTypeExtension(int imageType);
// A file name without an extension takes that of the type; one with an extension keeps it, and the
// extension decides what is written.
QString WithImageTypeExtension(const QString& path, int imageType);

// The command: does nothing unless the view's buffer shows the scene as it is now; otherwise asks
// for a file, opening at the type used last, and saves to it.
void SaveShadedImageWithDialog(const v3dGraphicsView& view, utSettingsStore& settings, QWidget* parent);
// What the command does once a file and a type have been chosen; nothing without an up-to-date
// buffer. An extension of no known type shows "Unknown image type selected" and writes nothing; a
// GIF from a view with a gradient background first shows the banding warning, once per run. The
// type is remembered unless the file was refused. True when the file was written.
bool SaveShadedImageToFile(const v3dGraphicsView& view, utSettingsStore& settings, QWidget* parent,
                           const QString& path, int imageType);
