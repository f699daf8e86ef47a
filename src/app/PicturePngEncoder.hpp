#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <vector>

class Picture;

// A picture's PNG form for the project: the bytes of the file it was read from when they are exactly
// the picture, or encoded once on another thread, from the moment the picture is known or from the
// first save, so that saving a project finds it ready, or nearly, and every later save reuses it.
class PicturePngEncoder {
public:
    PicturePngEncoder() = default;
    // Waits for an encoding still running.
    ~PicturePngEncoder();
    PicturePngEncoder(const PicturePngEncoder&) = delete;
    PicturePngEncoder& operator=(const PicturePngEncoder&) = delete;

    using Png = std::shared_future<std::optional<std::vector<std::uint8_t>>>;

    // Takes the picture, after waiting for and forgetting any earlier one; with ahead its encoding
    // starts at once on another thread, otherwise not at all. The picture must stay alive and unchanged
    // until Stop, the next Start or destruction.
    void Start(const Picture& picture, bool ahead);
    // Takes, after waiting for and forgetting any earlier picture, the PNG form of a picture that has one
    // already.
    void Keep(std::vector<std::uint8_t> png);
    // Waits for the encoding to end and forgets it.
    void Stop();
    // The PNG file of the picture last started or kept, to be waited for on any thread (none when the
    // picture cannot be encoded); not valid when its encoding was not started ahead.
    Png Share() const { return m_png; }

private:
    Png m_png;
};
