#pragma once

#include "TestFolder.hpp"
#include "machining/mcToolpathOutput.hpp"
#include "post/mcConfigPostProcessor.hpp"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A millimetre job on a 100 x 50 x 10 block whose top is z = 0: home (0, 0, 20), safe gap 5, tool 1
// feeding at 1000 mm/min and plunging at 300 mm/min at 18000 rpm.
inline mcToolpathOutputInfo SampleJob(const std::filesystem::path& output)
{
    mcToolpathOutputInfo info;
    info.outputPath = output;
    info.toolpathName = "Sign";
    info.metric = true;
    info.positionData.safeZGap = 5.0;
    info.positionData.homeX = 0.0f;
    info.positionData.homeY = 0.0f;
    info.positionData.homeZ = 20.0f;
    info.toolData.feedRate = 1000.0;
    info.toolData.plungeRate = 300.0;
    info.toolData.rateUnits = 1;
    info.toolData.spindleSpeed = 18000;
    info.toolData.toolNumber = 1;
    info.toolData.name = "V-Bit (60 deg 6 mm)";
    info.materialBox = utBox3D({0.0, 0.0, -10.0}, {100.0, 50.0, 0.0});
    return info;
}

inline mcOutputMove MoveTo(mcMoveKind kind, double x, double y, double z)
{
    return {kind, x, y, z};
}

// Runs one toolpath through the post-processor (begin, the moves with the first one forced, end) and
// returns what it wrote.
inline std::string WriteToolpath(mcConfigPostProcessor& post, const mcToolpathOutputInfo& info,
                                 std::initializer_list<mcOutputMove> moves)
{
    if (!post.Begin(info, nullptr))
        return "begin failed";
    bool first = true;
    for (const mcOutputMove& move : moves) {
        if (!post.Move(move, first))
            return "move failed";
        first = false;
    }
    if (!post.End())
        return "end failed";
    return ReadBytes(info.outputPath);
}
