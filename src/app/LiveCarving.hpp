#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class mcTool;
class mcToolpath;
class rlfRelief;

// What a finished live preview made besides the cut preview relief it shows: the same as a
// calculation from the same inputs makes, kept so that Calculate can take it instead of computing.
struct LiveCarving {
    LiveCarving();
    ~LiveCarving();
    LiveCarving(LiveCarving&&) noexcept;
    LiveCarving& operator=(LiveCarving&&) noexcept;

    std::vector<std::uint8_t> key; // the inputs it was made from (CalculateJob::KeyOf)
    std::unique_ptr<mcTool> tool;  // in the job's units
    std::unique_ptr<mcToolpath> toolpath;
    std::unique_ptr<rlfRelief> flattenedRelief; // the picture relief as the carving leaves it
};
