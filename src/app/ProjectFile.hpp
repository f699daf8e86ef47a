#pragma once

#include "app/CarvingParameters.hpp"
#include "app/LumoraResult.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "relief/Picture.hpp"
#include "relief/PictureAdjustments.hpp"
#include "view3d/v3dPreviewSettings.hpp"

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class mcProgress;
class mcTool;
class mcToolpath;
class rlfRelief;
class utOutputSet;

// The project file: a compound file with one archive per stream. The picture's adjustments, when it has
// any, are a stream of their own beside the picture, "Adjustments", which a reader that does not know it
// passes by; the picture stream always holds the picture as opened, the relief is the adjusted one. Reading and writing work on values
// of their own, never on the document, so that both can run on a worker thread: what is read is
// adopted by the document afterwards, what is written was taken from it beforehand.
class ProjectFile {
public:
    // Everything a project holds, read in full before any of it replaces what the document and the
    // workspace have: a file that fails halfway changes nothing.
    struct Content {
        Content();
        ~Content();
        Content(Content&&) noexcept;
        Content& operator=(Content&&) noexcept;

        std::int32_t pictureWidth = 0;
        std::int32_t pictureHeight = 0;
        bool sizeConfirmed = false;
        mcMaterialBlock material;
        v3dPreviewSettings preview; // read over the settings the reader starts from
        CarvingParameters carving;
        std::unique_ptr<mcTool> tool;
        std::unique_ptr<rlfRelief> relief;
        std::unique_ptr<Picture> picture;
        // None unless the project has the stream ImageData/Adjustments.
        PictureAdjustments adjustments;
        // The picture's stream when it is a PNG file that is exactly the picture, to be written again as
        // it is.
        std::optional<std::vector<std::uint8_t>> picturePng;
        std::unique_ptr<mcToolpath> toolpath;
    };

    // A project to write, taken on the document's thread: every stream as the bytes of its archive but
    // the picture's, whose PNG form may still be being encoded, or is encoded from the shared picture
    // when written.
    struct Snapshot {
        struct Stream {
            const char* name;
            std::vector<std::uint8_t> bytes;
        };
        std::vector<Stream> data; // the streams of the storage LumoraData, in their order
        std::vector<std::uint8_t> relief;
        std::optional<std::vector<std::uint8_t>> toolpath; // none without a toolpath
        std::optional<std::vector<std::uint8_t>> adjustments; // none without adjustments
        std::shared_future<std::optional<std::vector<std::uint8_t>>> png;
        std::shared_ptr<const Picture> picture; // encoded when written, without png
    };

    // What the document writes, as it stands on its own thread.
    struct Parts {
        std::int32_t pictureWidth = 0;
        std::int32_t pictureHeight = 0;
        bool sizeConfirmed = false;
        mcMaterialBlock& material;
        v3dPreviewSettings& preview;
        CarvingParameters& carving;
        mcTool* tool; // none before the first calculation
        rlfRelief& relief;
        mcToolpath* toolpath; // may be null
        const PictureAdjustments& adjustments;
    };

    static constexpr std::int32_t kRecordVersion = 2;
    static constexpr const char* kReadingText = "Reading the project";
    static constexpr const char* kWritingText = "Saving the project";

    // Reads the project; with a progress display, the position follows the parts read and its Cancel
    // stops the reading (Cancelled). Failed says which part is missing or damaged.
    static LumoraResult Read(const std::filesystem::path& path, Content& content, mcProgress* progress);

    // Every stream of the project but the picture's, as the bytes to write; none when memory ran out.
    static std::optional<Snapshot> Take(const Parts& parts);
    // Writes the project. The target is replaced only when the whole file is made, and a read-only one
    // only with replaceReadOnly; with a set, when the set is committed. A Cancel before the file is put
    // in place leaves the target as it was (Cancelled).
    static LumoraResult Write(const std::filesystem::path& path, const Snapshot& snapshot, bool replaceReadOnly,
                              utOutputSet* together, mcProgress* progress);
};
