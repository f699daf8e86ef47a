#pragma once

#include "relief/Picture.hpp"

#include <QIODevice>

// Reads another device for a picture decoder and tells the progress how much of it has been read.
// When the progress answers false every later read fails, so that the decoder stops at once and
// Cancelled() tells why.
class PictureReadingDevice final : public QIODevice {
public:
    // Opens at once for reading; the source must stay open while this is read.
    PictureReadingDevice(QIODevice& source, PictureReadProgress progress);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_source.size(); }
    bool Cancelled() const { return m_cancelled; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& m_source;
    PictureReadProgress m_progress;
    qint64 m_furthest = 0;
    bool m_cancelled = false;
};
