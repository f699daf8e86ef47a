#include "app/PicturePngEncoder.hpp"

#include "relief/Picture.hpp"

#include <system_error>

PicturePngEncoder::~PicturePngEncoder()
{
    Stop();
}

void PicturePngEncoder::Start(const Picture& picture, bool ahead)
{
    Stop();
    m_picture = &picture;
    if (!ahead)
        return;
    try {
        m_pending = std::async(std::launch::async, [&picture] { return picture.Encode(PictureFormat::Png); });
    } catch (const std::system_error&) {
        // No thread to be had: Bytes encodes on the caller's thread.
    }
}

void PicturePngEncoder::Stop()
{
    if (m_pending.valid())
        m_pending.wait();
    m_pending = {};
    m_picture = nullptr;
    m_bytes.reset();
    m_done = false;
}

const std::optional<std::vector<std::uint8_t>>& PicturePngEncoder::Bytes()
{
    if (!m_done && m_picture) {
        m_bytes = m_pending.valid() ? m_pending.get() : m_picture->Encode(PictureFormat::Png);
        m_done = true;
    }
    return m_bytes;
}
