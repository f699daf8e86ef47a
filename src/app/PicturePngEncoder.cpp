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
    if (!ahead)
        return;
    try {
        m_png = std::async(std::launch::async, [&picture] { return picture.Encode(PictureFormat::Png); }).share();
    } catch (const std::system_error&) {
        // No thread to be had: the project's writer encodes a copy.
    }
}

void PicturePngEncoder::Keep(std::vector<std::uint8_t> png)
{
    Stop();
    std::promise<std::optional<std::vector<std::uint8_t>>> kept;
    kept.set_value(std::move(png));
    m_png = kept.get_future().share();
}

void PicturePngEncoder::Stop()
{
    if (m_png.valid())
        m_png.wait();
    m_png = {};
}
