#include "relief/PictureReadingDevice.hpp"

PictureReadingDevice::PictureReadingDevice(QIODevice& source, PictureReadProgress progress)
    : m_source(source)
    , m_progress(std::move(progress))
{
    // Unbuffered: every read of the decoder reaches the source, and the progress follows it.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 PictureReadingDevice::readData(char* data, qint64 maxSize)
{
    if (m_cancelled)
        return -1;
    // Peeking and seeking move this device's position alone.
    if (m_source.pos() != pos() && !m_source.seek(pos()))
        return -1;
    const qint64 read = m_source.read(data, maxSize);
    if (read <= 0)
        return read;
    // Decoders that read a file again (to check it is whole) report nothing new.
    if (pos() + read > m_furthest) {
        m_furthest = pos() + read;
        const qint64 total = size();
        if (m_progress && total > 0 && !m_progress(static_cast<double>(m_furthest) / static_cast<double>(total))) {
            m_cancelled = true;
            return -1;
        }
    }
    return read;
}
