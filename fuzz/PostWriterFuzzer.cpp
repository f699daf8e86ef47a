// Feeds arbitrary definitions, job information and moves to the G-code writer. It must never crash or
// hang, and must refuse every move that is not a finite position within the material widened by the
// safe height. Through a shipped definition (which holds no "nan" or "inf") with a job of sane size,
// what it writes must never hold a number that is not finite.
#include "machining/mcToolpathOutput.hpp"
#include "post/mcConfigPostProcessor.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads numbers from the input in turn; zeros once it runs out.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    template <class T>
    T Next()
    {
        T value{};
        const std::size_t taken = std::min(sizeof(T), m_size - m_at);
        std::memcpy(&value, m_data + m_at, taken);
        m_at += taken;
        return value;
    }
    bool AtEnd() const { return m_at >= m_size; }
    std::string TextUpTo(char end)
    {
        const auto* begin = m_data + m_at;
        const auto* stop = static_cast<const std::uint8_t*>(std::memchr(begin, end, m_size - m_at));
        const std::size_t length = stop ? static_cast<std::size_t>(stop - begin) : m_size - m_at;
        m_at += length + (stop ? 1 : 0);
        return std::string(reinterpret_cast<const char*>(begin), length);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

std::filesystem::path Scratch(const char* name)
{
    return std::filesystem::temp_directory_path() / ("lumora-post-fuzz-" + std::to_string(getpid()) + "-" + name);
}

std::vector<std::filesystem::path> ShippedDefinitions()
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(LUMORA_POST_FOLDER))
        if (entry.path().extension() == ".pp")
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const std::vector<std::filesystem::path> shipped = ShippedDefinitions();
    Input input(data + 1, size - 1);

    // An even first byte: the definition's text comes first, up to a zero byte; an odd one picks a
    // shipped definition.
    std::filesystem::path definition;
    const bool ownDefinition = data[0] % 2 == 0 || shipped.empty();
    if (ownDefinition) {
        definition = Scratch("definition.pp");
        std::ofstream(definition, std::ios::binary) << input.TextUpTo('\0');
    } else {
        definition = shipped[(data[0] / 2) % shipped.size()];
    }

    mcToolpathOutputInfo info;
    info.outputPath = Scratch("output.nc");
    info.toolpathName = "Fuzz";
    info.metric = input.Next<std::uint8_t>() % 2 == 0;
    info.positionData.safeZGap = input.Next<double>();
    info.positionData.startZGap = input.Next<double>();
    info.positionData.homeX = input.Next<float>();
    info.positionData.homeY = input.Next<float>();
    info.positionData.homeZ = input.Next<float>();
    info.toolData.feedRate = input.Next<double>();
    info.toolData.plungeRate = input.Next<double>();
    info.toolData.rateUnits = input.Next<std::int32_t>();
    info.toolData.spindleSpeed = input.Next<std::int32_t>();
    info.toolData.toolNumber = input.Next<std::int32_t>();
    info.toolData.name = "Tool";
    const double minX = input.Next<double>(), minY = input.Next<double>(), minZ = input.Next<double>();
    info.materialBox = utBox3D({minX, minY, minZ}, {minX + std::abs(input.Next<double>()),
                                                    minY + std::abs(input.Next<double>()),
                                                    minZ + std::abs(input.Next<double>())});

    mcConfigPostProcessor writer(definition, {});
    if (!writer.LoadFailed() && writer.Begin(info, nullptr)) {
        bool first = true;
        while (!input.AtEnd()) {
            const auto kind = static_cast<mcMoveKind>(input.Next<std::uint8_t>() % 5);
            const mcOutputMove move{kind, input.Next<double>(), input.Next<double>(), input.Next<double>()};
            const bool allowed = info.AllowsMove(move);
            const bool written = writer.Move(move, first);
            Require(allowed || !written);
            first = false;
        }
        writer.End();
        std::ifstream file(info.outputPath, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // A job of sane size: no number of it near the end of the double range, where converting
        // units could overflow.
        const auto sane = [](double value) { return std::abs(value) < 1e9; };
        bool saneJob = sane(info.positionData.safeZGap) && sane(info.positionData.startZGap)
                       && sane(info.toolData.feedRate) && sane(info.toolData.plungeRate);
        for (const double value : {info.materialBox.minX, info.materialBox.minY, info.materialBox.minZ,
                                   info.materialBox.maxX, info.materialBox.maxY, info.materialBox.maxZ,
                                   double{info.positionData.homeX}, double{info.positionData.homeY},
                                   double{info.positionData.homeZ}})
            saneJob = saneJob && sane(value);
        if (!ownDefinition && saneJob)
            for (const char* word : {"nan", "NAN", "inf", "INF"})
                Require(text.find(word) == std::string::npos);
    }
    std::error_code error;
    std::filesystem::remove(info.outputPath, error);
    return 0;
}
