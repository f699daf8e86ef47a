/*
 * Saves the 3-D view's shaded picture to an image file through a save dialog, keeping the dialog's
 * filter order and the remembered type number in step through the kFileTypes table.
 * SaveShadedImageWithDialog asks for the file and the type, then hands both to
 * SaveShadedImageToFile. That function decides the written format from the path's extension, warns
 * where needed, writes the file and stores the type number in the settings.
 */
#include "ui/ShadedImageDialog.hpp"

#include "app/LumoraResult.hpp"
#include "ui/uiMessageBox.hpp"
#include "util/utReplacingFile.hpp"
#include "util/utSettingsStore.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dShadedImage.hpp"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>

#include <array>

namespace {

// One dialog filter: the label shown and the extension written or appended.
struct FileType {
    const char* name;
    const char* extension;
};
// In the order of the type numbers 1 to 4.
constexpr std::array kFileTypes{FileType{"Windows Bitmap", "bmp"}, FileType{"JPEG Image", "jpg"},
                                FileType{"GIF Image", "gif"}, FileType{"PNG Image", "png"}};
// Windows Bitmap, used when the settings hold no type yet.
constexpr int kDefaultImageType = 1;

// Type numbers are 1-based positions in kFileTypes, so 0 and any number above 4 are rejected.
bool IsImageType(int imageType) { return imageType >= 1 && imageType <= static_cast<int>(kFileTypes.size()); }

} // namespace

QStringList ShadedImageFilters()
{
    QStringList filters;
    for (const FileType& type : kFileTypes)
        filters << QStringLiteral("%1 (*.%2)").arg(QLatin1String(type.name), QLatin1String(type.extension));
    return filters;
}

QString ImageTypeExtension(int imageType)
{
    // Type 2 reads kFileTypes[1] and gives "jpg"; an invalid number gives an empty string.
    return IsImageType(imageType) ? QLatin1String(kFileTypes[imageType - 1].extension) : QString();
}

QString WithImageTypeExtension(const QString& path, int imageType)
{
    const QString extension = ImageTypeExtension(imageType);
    // Any suffix counts, known or not. With type 4, "cut" becomes "cut.png", while "cut.jpg" and
    // "cut.xyz" stay as typed.
    if (extension.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + extension;
}

void SaveShadedImageWithDialog(const v3dGraphicsView& view, utSettingsStore& settings, QWidget* parent)
{
    if (!view.CanSaveShadedImage())
        return;
    // The stored number may be anything the settings hold, so it is checked before use as an
    // index.
    const int lastType = settings.ReadInt(kSaveImageSection, kImageTypeEntry, kDefaultImageType);
    const QStringList filters = ShadedImageFilters();

    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    if (IsImageType(lastType))
        dialog.selectNameFilter(filters[lastType - 1]);
    // An invalid stored type gives an empty default suffix, so the dialog adds none.
    dialog.setDefaultSuffix(ImageTypeExtension(lastType));
    // Each filter change moves the default suffix along. A filter not in the list gives index -1,
    // type 0 and so an empty suffix.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &filters](const QString& filter) {
        dialog.setDefaultSuffix(ImageTypeExtension(static_cast<int>(filters.indexOf(filter)) + 1));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The chosen filter's position becomes the type number that is remembered. The file's own
    // extension can still differ from it.
    const int imageType = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    SaveShadedImageToFile(view, settings, parent, WithImageTypeExtension(dialog.selectedFiles().first(), imageType),
                          imageType);
}

bool SaveShadedImageToFile(const v3dGraphicsView& view, utSettingsStore& settings, QWidget* parent,
                           const QString& path, int imageType)
{
    if (!view.CanSaveShadedImage())
        return false;
    const std::filesystem::path file = path.toStdU16String();
    // The format comes from the path's extension, not from imageType, so "pic.png" saved under the
    // JPEG filter is handled as PNG.
    const std::optional<v3dImageType> type = ImageTypeOfPath(file);
    if (!type) {
        QMessageBox::warning(parent, QGuiApplication::applicationDisplayName(), QString::fromLatin1(kUnknownImageTypeText));
        return false;
    }
    if (*type == v3dImageType::Gif && TakeGifBackgroundWarning(view)) {
        QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), uiMessageText(GifBackgroundWarning()),
                        QMessageBox::Ok, parent);
        box.setTextFormat(Qt::RichText);
        box.exec();
    }
    // Encoder failures are not reported: the user sees the file missing.
    const bool replace = utIsReadOnlyFile(file)
                         && uiAskToReplaceReadOnly(parent, LumoraResult::ReadOnlyFile(file.string()).message);
    const bool saved = SaveShadedImage(view, file, replace) == v3dSaveImageResult::Saved;
    // Reached whether or not the write succeeded; only the early returns above skip storing the
    // type.
    settings.WriteInt(kSaveImageSection, kImageTypeEntry, imageType);
    return saved;
}
