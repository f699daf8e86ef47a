#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <vector>

class Picture;

// A picture's PNG form, encoded on another thread from the moment the picture is known, so that
// saving a project finds it ready instead of spending the save's time on it.
class PicturePngEncoder {
public:
    PicturePngEncoder() = default;
    // Waits for an encoding still running.
    ~PicturePngEncoder();
    PicturePngEncoder(const PicturePngEncoder&) = delete;
    PicturePngEncoder& operator=(const PicturePngEncoder&) = delete;

    // Takes the picture, after waiting for and forgetting any earlier one; with ahead its encoding
    // starts at once on another thread, otherwise Bytes encodes it when first asked. The picture must
    // stay alive and unchanged until Stop, the next Start or destruction.
    void Start(const Picture& picture, bool ahead);
    // Waits for the encoding to end and forgets the picture and its bytes.
    void Stop();
    // The PNG file of the picture last started, waiting for it when it is still being encoded; none
    // when nothing was started or the picture cannot be encoded.
    const std::optional<std::vector<std::uint8_t>>& Bytes();

private:
    const Picture* m_picture = nullptr;
    std::future<std::optional<std::vector<std::uint8_t>>> m_pending;
    std::optional<std::vector<std::uint8_t>> m_bytes;
    bool m_done = false;
};
