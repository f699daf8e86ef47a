#pragma once

#include "app/LumoraApp.hpp"
#include "relief/Picture.hpp"
#include "ui/GuiHost.hpp"
#include "ui/MainWindow.hpp"
#include "util/utMemorySettingsStore.hpp"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>

// The program's window over a real application core, with settings and user files of its own.
struct TestProgram {
    utMemorySettingsStore settings;
    GuiHost host;
    LumoraApp app;
    MainWindow window;

    explicit TestProgram(const QTemporaryDir& folder)
        : app(settings, LUMORA_BUILD_DATA_FOLDER, folder.filePath(QStringLiteral("user")).toStdString(), host)
        , window(app)
    {
        host.SetWindow(&window);
    }
    ~TestProgram() { host.SetWindow(nullptr); }
};

// Opens the file as the window's Open does and waits until the open has ended; false when the window
// did not try or the open did not end.
inline bool OpenAndWait(MainWindow& window, const std::filesystem::path& path)
{
    return window.OpenPath(path) && QTest::qWaitFor([&] { return !window.App().IsBusy(); }, 60000);
}

// A light picture with a dark square filling its middle half, as a PNG file in the folder.
inline std::filesystem::path WriteSquarePicture(const QTemporaryDir& folder, const char* name, int width, int height,
                                                PictureColour light = {230, 230, 230}, PictureColour dark = {10, 10, 10})
{
    std::optional<Picture> picture = Picture::Create(width, height, light);
    for (int y = height / 4; y < 3 * height / 4; ++y)
        for (int x = width / 4; x < 3 * width / 4; ++x)
            picture->SetPixel(x, y, dark);
    const auto bytes = picture->Encode(PictureFormat::Png);
    const std::filesystem::path path = folder.filePath(QString::fromUtf8(name)).toStdString();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return path;
}
