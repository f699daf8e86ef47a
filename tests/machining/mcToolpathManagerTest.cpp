/*
 * Tests mcToolpathManager: adding, finding and removing toolpaths with a change callback, reading
 * an archived manager twice without duplicating toolpaths, and the HTML warnings about toolpaths
 * that cut deeper than the material. Toolpath builds one feed move down to a given Z and an end
 * mark, so that Z becomes the toolpath's lowest Z.
 */
#include "geometry/RegisterGeometryClasses.hpp"
#include "machining/RegisterMachiningClasses.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcToolpathManager.hpp"
#include "util/RegisterUtilClasses.hpp"
#include "util/utArchive.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A toolpath whose moves reach down to lowestZ.
std::unique_ptr<mcToolpath> Toolpath(const char* name, float lowestZ)
{
    auto toolpath = std::make_unique<mcToolpath>(name, nullptr, mcToolpathPosData());
    // Room for exactly two records: the feed move and the end mark.
    std::vector<std::uint8_t> block(2 * mcMoveRecord::kSize);
    mcMoveWriter writer(block);
    writer.Write(mcMoveRecord::kFeed, {0, 0, 5}, {10, 0, lowestZ});
    writer.Mark(mcMoveRecord::kToolpathEnd, {0, 0, 5});
    toolpath->SetMoves(*mcMoveList::FromBytes(std::move(block)));
    return toolpath;
}

mcMaterialBlock Material(double thickness)
{
    mcMaterialBlock block;
    block.Set(true, 100.0, 50.0, thickness, mcXYOrigin::LowerLeft, {0.0, 0.0}, true);
    return block;
}

TEST(mcToolpathManagerTest, AddFindAndRemove)
{
    mcToolpathManager manager;
    int changes = 0;
    // Counts each list change, so the calls that are refused can be told apart.
    manager.SetListChanged([&changes] { ++changes; });

    auto first = Toolpath("First", -1.0f);
    // A copy read back from an archive has the same id.
    utArchive out;
    first->Serialize(out);
    auto twin = std::make_unique<mcToolpath>();
    utArchive in(out.StoredBytes());
    twin->Serialize(in);
    ASSERT_EQ(twin->Id(), first->Id());
    const mcToolpathId firstId = first->Id();

    EXPECT_TRUE(manager.Add(std::move(first)));
    EXPECT_TRUE(manager.Add(Toolpath("Second", -1.0f)));
    EXPECT_TRUE(manager.Add(Toolpath("Third", -1.0f)));
    EXPECT_FALSE(manager.Add(nullptr));
    // The twin is refused because its id matches a managed toolpath. Neither refusal counts as a
    // change, so the count stays at 3.
    EXPECT_FALSE(manager.Add(std::move(twin)));
    EXPECT_EQ(manager.Count(), 3u);
    // The current index follows the last toolpath added.
    EXPECT_EQ(manager.CurrentIndex(), 2u);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(manager.Find(firstId), 0);
    EXPECT_EQ(manager.Find(mcToolpath().Id()), -1);

    // Removing the current, last toolpath moves the current index to the new last one.
    manager.Remove(2);
    EXPECT_EQ(manager.Count(), 2u);
    EXPECT_EQ(manager.CurrentIndex(), 1u);
    EXPECT_EQ(manager.At(1).Name(), "Second");

    manager.RemoveAll();
    EXPECT_EQ(manager.Count(), 0u);
    EXPECT_EQ(manager.CurrentIndex(), 0u);
    // Three adds, one remove and one RemoveAll make five changes.
    EXPECT_EQ(changes, 5);
}

TEST(mcToolpathManagerTest, ReadingDropsToolpathsAlreadyManaged)
{
    RegisterUtilClasses();
    RegisterGeometryClasses();
    RegisterMachiningClasses();

    mcToolpathManager saved;
    saved.Add(Toolpath("First", -1.0f));
    saved.Add(Toolpath("Second", -2.0f));
    utArchive out;
    saved.Serialize(out);

    mcToolpathManager loaded;
    // The second read of the same archive adds nothing, because both ids are already managed.
    for (int pass = 0; pass < 2; ++pass) {
        utArchive in(out.StoredBytes());
        loaded.Serialize(in);
        EXPECT_EQ(in.Remaining(), 0u);
    }
    EXPECT_EQ(loaded.Count(), 2u);
    EXPECT_EQ(loaded.At(0).Id(), saved.At(0).Id());
    EXPECT_EQ(loaded.At(1).Name(), "Second");
    // The lowest Z is kept through the archive: -2.
    EXPECT_EQ(loaded.At(1).Statistics().lowestZ, -2.0);
    EXPECT_EQ(loaded.CurrentIndex(), 1u);
}

TEST(mcToolpathManagerTest, CheckAgainstMaterial)
{
    mcToolpathManager manager;
    EXPECT_EQ(manager.CheckAgainstMaterial(Material(10.0), true), "");

    manager.Add(Toolpath("Shallow", -5.0f));
    manager.Add(Toolpath("Deep", -12.5f));
    manager.Add(Toolpath("Through", -10.0005f)); // within 0.001 of the bottom: not through

    // With true the general recalculation message comes back, without the list of toolpaths.
    EXPECT_EQ(manager.CheckAgainstMaterial(Material(10.0), true),
              "<h2><font color='maroon'>Material Setup values changed ...</font></h2><br><hr><br>\n"
              "Changing any of these settings means that <b>ALL</b> toolpaths <b>MUST</b> be \n"
              "recalculated to ensure correct results.");
    // Only Deep is listed, with its depth shown to one decimal; Through's extra 0.0005 stays
    // within the 0.001 allowance.
    EXPECT_EQ(manager.CheckAgainstMaterial(Material(10.0), false),
              "<h2><font color='maroon'>WARNING - Tool will <b>cut through</b> material</font></h2><br><hr><br>\n"
              "The tool cutting depth will exceed the material thickness of 10.0 mm\n"
              "for the following toolpath(s)....\n\n"
              "<font color='red'>Deep</font> cuts to a depth of 12.5 mm"
              "\n\nIf you do not recalculate these toolpaths you risk damaging your machine bed.");
    EXPECT_EQ(manager.CheckAgainstMaterial(Material(20.0), false), "");

    // Several toolpaths through the material are listed one per line.
    const std::string thin = manager.CheckAgainstMaterial(Material(4.0), false);
    EXPECT_NE(thin.find("<font color='red'>Shallow</font> cuts to a depth of 5.0 mm\n"
                        "<font color='red'>Deep</font> cuts to a depth of 12.5 mm\n"
                        "<font color='red'>Through</font> cuts to a depth of 10.0 mm"),
              std::string::npos)
        << thin;
}

} // namespace
