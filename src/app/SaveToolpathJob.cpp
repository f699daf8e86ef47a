#include "app/SaveToolpathJob.hpp"

#include "app/LumoraApp.hpp"

#include "machining/mcProgress.hpp"
#include "machining/mcToolpath.hpp"
#include "util/utFormat.hpp"
#include "util/utReplacingFile.hpp"
#include "util/utUnits.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>

namespace {

// Why a toolpath was not written: the move no machine should be sent (when known) and what makes it so.
std::string RefusedMoveText(const std::optional<mcOutputMove>& move, bool inMM)
{
    std::string where;
    if (move) {
        const auto coordinate = [](double value) { return FormatNumber(value, 1, 3, 1); };
        where = " to X" + coordinate(move->x) + " Y" + coordinate(move->y) + " Z" + coordinate(move->z) + " "
                + UnitName(inMM);
    }
    return "Nothing was written: the toolpath holds a move" + where
           + " that is no number, lies outside the material block, cuts above the safe height or runs a rapid "
             "below the material's top. Calculate the toolpath again for the current material.";
}

// The moves a writer is sent: the rapid, feed, plunge and retract records.
std::uint64_t SentMoveCount(const mcToolpath& toolpath)
{
    std::uint64_t count = 0;
    for (const mcMoveRecord& record : toolpath.Moves())
        if (record.kind == mcMoveRecord::kRapid || record.kind == mcMoveRecord::kFeed
            || record.kind == mcMoveRecord::kPlunge || record.kind == mcMoveRecord::kRetract)
            ++count;
    return count;
}

} // namespace

SaveToolpathJob::SaveToolpathJob(LumoraDoc& doc, Inputs inputs)
    : m_busy(doc)
    , m_toolpath(*doc.Toolpath())
    , m_in(std::move(inputs))
{
}

SaveToolpathJob::~SaveToolpathJob() = default;

void SaveToolpathJob::Run(JobContext& context)
{
    const std::unique_ptr<mcProgress> progress = context.OpenProgress(kSavingText);
    try {
        m_written = Write(progress.get());
    } catch (const std::bad_alloc&) {
        m_written = LumoraResult::Failed(kOutOfMemoryText);
    }
}

LumoraResult SaveToolpathJob::Write(mcProgress* progress)
{
    const bool inMM = m_in.material.InMM();
    mcConfigPostProcessor writer(m_in.definition, m_in.report);
    if (writer.LoadFailed())
        return LumoraResult::Failed(LumoraApp::kPostLoadFailedText);
    mcToolpathOutputInfo info;
    if (!m_toolpath.FillOutputInfo(info, m_in.material))
        return LumoraResult::Failed("The toolpath has no moves to write.");
    if (const std::optional<std::string> fault = info.Fault())
        return LumoraResult::Failed(*fault + "\nNothing was written.");
    // Checked whole before anything is written: a pipe or a terminal cannot take back a partial program.
    mcMoveCheck check;
    if (check.Begin(info, &m_toolpath) && !m_toolpath.SendMoves(check) && check.Refused())
        return LumoraResult::Failed(RefusedMoveText(*check.Refused(), inMM));

    // The previous file stays until the new one is complete.
    utReplacingFile file(m_in.output, m_in.replaceReadOnly);
    info.outputPath = m_in.describedPath;
    info.writePath = file.WritePath();
    // The writer asks after every so many moves: the position follows the moves written.
    const std::uint64_t moves = std::max<std::uint64_t>(SentMoveCount(m_toolpath), 1);
    std::uint64_t asked = 0;
    writer.SetCancelCheck([&] {
        if (!progress)
            return false;
        ++asked;
        progress->ReportPercent(static_cast<int>(
            std::min<std::uint64_t>(asked * mcConfigPostProcessor::kMovesBetweenChecks * 100 / moves, 99)));
        return progress->IsCancelled();
    });
    const bool sent = !info.writePath.empty() && writer.Begin(info, &m_toolpath) && m_toolpath.SendMoves(writer);
    const bool closed = writer.End();
    if (writer.Cancelled() || (progress && progress->IsCancelled()))
        return LumoraResult::Cancelled();
    if (writer.RefusedMove())
        return LumoraResult::Failed(RefusedMoveText({}, inMM));
    if (!sent || !closed || !file.Commit(m_in.together))
        return LumoraResult::Failed("Cannot write the toolpath to \"" + m_in.output.string() + "\".");
    if (progress)
        progress->ReportPercent(100);
    return LumoraResult::Done();
}
