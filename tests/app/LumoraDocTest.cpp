/*
 * Drives LumoraDoc through its workflow with a TestDocHost and a shared workspace of settings,
 * material block, carving parameters and preview settings. The workflow covers opening and
 * reducing pictures, calculating toolpaths and previews, transparency, adjustments, cropping, and
 * writing and reading compound project files. Helpers write PNG pictures into a temporary folder,
 * copy a saved project stream by stream with one edit, and patch bytes by value, so that damaged
 * or hostile projects can be built from a good one. Several tests check that a failure leaves the
 * document and workspace unchanged, and that the message names the damaged stream. Others check
 * that calls made while a calculation runs are refused as busy.
 */
#include "TestDocHost.hpp"

#include "app/CarvingParameters.hpp"
#include "app/Job.hpp"
#include "app/LumoraDoc.hpp"
#include "app/ToolDatabase.hpp"
#include "app/utCompoundFile.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcProgress.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "relief/PngFile.hpp"
#include "relief/rlfRelief.hpp"
#include "util/utArchive.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "util/utUnset.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dPreviewSettings.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>

namespace {

constexpr PictureColour kWhite{255, 255, 255};
constexpr PictureColour kBlack{0, 0, 0};

class LumoraDocTest : public ::testing::Test {
protected:
    // Millimetres and a 19 mm block height are set for every new file's material before any test
    // opens a document.
    LumoraDocTest()
    {
        settings.WriteInt("NewFileMaterialBlock", "InMM", 1);
        WriteProfileDouble(settings, "NewFileMaterialBlock", "MaxZ", 19.0);
    }

    // Every document shares the fixture's workspace objects, so a test can read the material block
    // or carving parameters a document changed. A document that is reset leaves them in place for
    // the next one.
    std::unique_ptr<LumoraDoc> NewDoc()
    {
        return std::make_unique<LumoraDoc>(LumoraWorkspace{settings, material, carving, preview}, host);
    }

    // A picture file: white, with a black square in the middle when asked.
    std::filesystem::path WritePicture(const char* name, int width, int height, bool blackSquare = true)
    {
        // The square spans from a quarter to three quarters of each side; for 100 x 100 that is
        // pixels 25 to 74.
        std::optional<Picture> picture = Picture::Create(width, height, kWhite);
        if (blackSquare)
            for (int y = height / 4; y < 3 * height / 4; ++y)
                for (int x = width / 4; x < 3 * width / 4; ++x)
                    picture->SetPixel(x, y, kBlack);
        const std::filesystem::path path = folder.filePath(name).toStdString();
        const auto bytes = picture->Encode(PictureFormat::Png);
        // The encoded bytes become the whole file, replacing any earlier file of the same name in
        // the folder.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                    static_cast<std::streamsize>(bytes->size()));
        return path;
    }

    std::filesystem::path PathOf(const char* name) const { return folder.filePath(name).toStdString(); }

    // The name of this tool, "V-Bit (60 deg 6 mm)", is the one a later test rewrites inside a
    // project.
    static std::unique_ptr<mcTool> VBit() { return ToolDatabase::MakeVBit(60.0, 6.0, true); }

    // The carving parameters of the workspace: 1 mm deep, 5 mm clearance gap, lines at 30 degrees.
    void SetCarving(double stepoverPercent = 45.0, bool crossHatch = false)
    {
        // Each call resets every field the tests vary, so values set by a previous case do not
        // carry into the next.
        carving.carvingDepth = 1.0;
        carving.stepoverPercent = stepoverPercent;
        carving.rasterAngle = 30.0;
        carving.crossHatch = crossHatch;
        carving.safeZ = 5.0;
        carving.invert = false;
        carving.contrastBoost = 0;
    }

    // Calculate with sensible values for a 100 x 100 pixel picture at 200 dpi (12.7 mm square).
    LumoraResult CalculateDefault(LumoraDoc& doc, const mcTool* tool)
    {
        SetCarving();
        // Home is at z = 25, above the 5 mm clearance height set by SetCarving.
        return doc.Calculate(tool, utVector3D(0, 0, 25));
    }

    QTemporaryDir folder;
    utMemorySettingsStore settings;
    mcMaterialBlock material;
    CarvingParameters carving{true};
    v3dPreviewSettings preview;
    TestDocHost host;
};

TEST_F(LumoraDocTest, PicturesOverAMillionPixelsAreReducedAndTheJobFollowsTheDpi)
{
    auto doc = NewDoc();
    // 2000 x 1000 is two million pixels, over the limit of one million.
    ASSERT_TRUE(doc->OpenPicture(WritePicture("wide.png", 2000, 1000)));
    EXPECT_EQ(doc->PictureWidth(), 2000);
    EXPECT_EQ(doc->PictureHeight(), 1000);
    // Both sides are scaled by about 1 / sqrt(2): 1414 x 707 is 999,698 cells, just under a
    // million, while the picture keeps its own size.
    EXPECT_EQ(doc->Relief()->Nx(), 1414);
    EXPECT_EQ(doc->Relief()->Ny(), 707);
    EXPECT_EQ(host.planViews, 2);

    struct Case {
        bool inMM;
        double width;
        double height;
    };
    // The material block follows the picture at 200 dpi: 400 x 200 pixels are 2 x 1 inches, or
    // 50.8 x 25.4 in millimetres.
    for (const Case c : {Case{true, 50.8, 25.4}, Case{false, 2.0, 1.0}}) {
        settings.WriteInt("NewFileMaterialBlock", "InMM", c.inMM ? 1 : 0);
        auto small = NewDoc();
        // Under a million pixels, the relief keeps one cell per pixel.
        ASSERT_TRUE(small->OpenPicture(WritePicture("small.png", 400, 200)));
        EXPECT_NEAR(material.Width(), c.width, 1e-9);
        EXPECT_NEAR(material.Height(), c.height, 1e-9);
        EXPECT_NEAR(small->Relief()->SizeX(), c.width, 1e-5);
        EXPECT_EQ(small->Relief()->Nx(), 400);
        // A newly opened picture has no tool, toolpath or preview.
        EXPECT_FALSE(small->Tool() || small->Toolpath() || small->PreviewRelief());
    }
}

TEST_F(LumoraDocTest, UnreadablePicturesOpenNothing)
{
    // This file exists but is not a picture, so decoding fails; missing.png does not exist at all.
    std::ofstream(PathOf("bad.png")) << "not a picture";
    auto doc = NewDoc();
    EXPECT_FALSE(doc->OpenPicture(PathOf("bad.png")));
    EXPECT_FALSE(doc->OpenPicture(PathOf("missing.png")));
    EXPECT_EQ(doc->Relief(), nullptr);
    // A failed open leaves nothing shown rather than a half-made relief.
    EXPECT_EQ(doc->ShownItem(), LumoraDoc::Shown::Nothing);
}

TEST_F(LumoraDocTest, CalculateRefusesMissingValuesChangingOnlyTheModifiedFlag)
{
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OpenPicture(WritePicture("p.png", 100, 100)));
    const auto tool = VBit();
    const struct {
        double depth;
        const mcTool* tool;
        double stepover;
        double clearance;
    } cases[] = {{0.0, tool.get(), 45.0, 5.0}, {1.0, nullptr, 45.0, 5.0}, {1.0, tool.get(), 0.0, 5.0}, {1.0, tool.get(), 45.0, 0.0}};
    for (const auto& c : cases) {
        // Cleared before each case, so the check below shows that the refused call itself set the
        // flag.
        doc->SetModified(false);
        SetCarving(c.stepover);
        carving.carvingDepth = c.depth;
        carving.safeZ = c.clearance;
        EXPECT_FALSE(doc->Calculate(c.tool, utVector3D(0, 0, 25)));
        EXPECT_TRUE(doc->IsModified());
        // A refused calculation creates no results and leaves the picture relief shown and
        // attached to the picture.
        EXPECT_FALSE(doc->Tool() || doc->Toolpath() || doc->PreviewRelief());
        EXPECT_EQ(doc->ShownItem(), LumoraDoc::Shown::PictureRelief);
        EXPECT_EQ(doc->Relief()->AttachedPicture(), doc->GetPicture());
    }
}

TEST_F(LumoraDocTest, LifecycleFromPictureToPreviewAndBack)
{
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OpenPicture(WritePicture("p.png", 100, 80)));
    // Step three needs a confirmed job size, which a newly opened picture lacks.
    EXPECT_FALSE(doc->CanShowStepThree());
    // An UNSET origin leaves the relief's origin where it was, at 0; the explicit one below moves
    // it, here centring the 20 x 16 job.
    doc->SetJobSize(20.0, 16.0, utPoint2D(UNSET, UNSET));
    EXPECT_TRUE(doc->SizeConfirmed());
    EXPECT_TRUE(doc->CanShowStepThree());
    EXPECT_FLOAT_EQ(doc->Relief()->OriginX(), 0.0f);
    doc->SetJobSize(20.0, 16.0, utPoint2D(-10.0, -8.0));
    EXPECT_FLOAT_EQ(doc->Relief()->OriginX(), -10.0f);
    EXPECT_FLOAT_EQ(doc->Relief()->SizeX(), 20.0f);

    const auto tool = VBit();
    ASSERT_TRUE(CalculateDefault(*doc, tool.get()));
    ASSERT_TRUE(doc->Tool() && doc->Toolpath() && doc->PreviewRelief());
    EXPECT_TRUE(doc->CanShowStepFour());
    EXPECT_EQ(doc->ShownItem(), LumoraDoc::Shown::PreviewRelief);
    // While results exist, the relief is not attached to the picture; DiscardResults attaches it
    // again at the end.
    EXPECT_EQ(doc->Relief()->AttachedPicture(), nullptr);
    // The high-resolution preview doubles the cells over the same extent.
    EXPECT_EQ(doc->PreviewRelief()->Nx(), 200);
    EXPECT_EQ(doc->PreviewRelief()->Ny(), 160);
    EXPECT_FLOAT_EQ(doc->PreviewRelief()->SizeX(), 20.0f);
    float low = 0.0f;
    float high = 0.0f;
    ASSERT_TRUE(doc->Relief()->GetZRange(low, high));
    EXPECT_EQ(low, 0.0f); // flattened again
    // The black square is carved about 1 mm deep, nothing deeper.
    const rlfRelief& cut = *doc->PreviewRelief();
    float deepest = 0.0f;
    // The deepest cell must pass half the depth, so the square was cut, yet stay within the 1 mm
    // depth plus a small allowance.
    for (int y = 0; y < cut.Ny(); ++y)
        for (int x = 0; x < cut.Nx(); ++x)
            deepest = std::min(deepest, cut.GetCell(x, y));
    EXPECT_LT(deepest, -0.5f);
    EXPECT_GE(deepest, -1.01f);

    // The first discard removes the toolpath but keeps the preview; a second finds nothing and
    // reports false.
    EXPECT_TRUE(doc->DiscardToolpath());
    EXPECT_EQ(doc->Toolpath(), nullptr);
    EXPECT_NE(doc->PreviewRelief(), nullptr);
    EXPECT_FALSE(doc->DiscardToolpath());

    doc->DiscardResults();
    EXPECT_FALSE(doc->Tool() || doc->Toolpath() || doc->PreviewRelief());
    EXPECT_EQ(doc->ShownItem(), LumoraDoc::Shown::PictureRelief);
    EXPECT_EQ(doc->Relief()->AttachedPicture(), doc->GetPicture());
}

TEST_F(LumoraDocTest, TransparentColoursBecomeCellsWithoutData)
{
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OpenPicture(WritePicture("p.png", 40, 40)));
    const rlfRelief& relief = *doc->Relief();
    EXPECT_FALSE(doc->HasTransparentCells());

    // When the third argument is true, the picked colour joins those already transparent; when
    // false, it replaces them.
    doc->PickTransparentColourAtCell(0, 0, false, 0); // white
    EXPECT_TRUE(IsNoData(relief.GetCell(0, 0)));
    EXPECT_FALSE(IsNoData(relief.GetCell(20, 20)));
    doc->PickTransparentColourAtCell(20, 20, true, 0); // and black
    EXPECT_TRUE(IsNoData(relief.GetCell(0, 0)));
    EXPECT_TRUE(IsNoData(relief.GetCell(20, 20)));
    doc->PickTransparentColourAtCell(20, 20, false, 0); // black only
    EXPECT_FALSE(IsNoData(relief.GetCell(0, 0)));
    EXPECT_TRUE(IsNoData(relief.GetCell(20, 20)));

    // Ctrl's tolerance of 20 takes a difference of 11 in each channel (363) but not 12 (432).
    doc->MakeColourTransparent({244, 244, 244}, false, 20);
    EXPECT_TRUE(IsNoData(relief.GetCell(0, 0)));
    // Without adding, this replaces the earlier pick, and 12 per channel is beyond the tolerance,
    // so white turns solid again.
    doc->MakeColourTransparent({243, 243, 243}, false, 20);
    EXPECT_FALSE(IsNoData(relief.GetCell(0, 0)));

    // A point of the world picks the cell nearest to it; one outside the grid picks nothing.
    const auto pointOfCell = [&](double column, double row) {
        return utVector3D(relief.OriginX() + column * relief.CellX(), relief.OriginY() + row * relief.CellY(), 0.0);
    };
    // The point (0.4, 0.4) lies nearest cell (0, 0), the white corner.
    ASSERT_TRUE(doc->PickTransparentColourAt(pointOfCell(0.4, 0.4), false, 0)); // white
    EXPECT_TRUE(IsNoData(relief.GetCell(0, 0)));
    EXPECT_FALSE(IsNoData(relief.GetCell(20, 20)));
    // A point outside the grid still reports success but changes nothing: the white picked before
    // stays transparent.
    ASSERT_TRUE(doc->PickTransparentColourAt(pointOfCell(-5.0, 3.0), false, 0));
    EXPECT_TRUE(IsNoData(relief.GetCell(0, 0)));

    doc->ClearTransparency();
    EXPECT_FALSE(doc->HasTransparentCells());
}

// A missing file, storage or stream gives an empty vector, so callers check for emptiness where a
// stream must exist.
std::vector<std::uint8_t> StreamBytes(const std::filesystem::path& path, const char* storage, const char* stream)
{
    auto file = utCompoundFile::OpenForReading(path);
    if (!file || !file->EnterStorage(storage))
        return {};
    return file->ReadStream(stream).value_or(std::vector<std::uint8_t>{});
}

TEST_F(LumoraDocTest, ProjectsRoundTripStreamForStream)
{
    // The round trip runs once with only a sized picture and once with a calculated toolpath.
    for (const bool withToolpath : {false, true}) {
        SCOPED_TRACE(withToolpath);
        auto doc = NewDoc();
        ASSERT_TRUE(doc->OpenPicture(WritePicture("p.png", 64, 48)));
        doc->SetJobSize(32.0, 24.0, utPoint2D(UNSET, UNSET));
        const auto tool = VBit();
        if (withToolpath) {
            ASSERT_TRUE(CalculateDefault(*doc, tool.get()));
        }
        // Writing the project clears the modified flag.
        ASSERT_TRUE(doc->WriteProject(PathOf("first.lmr")));
        EXPECT_FALSE(doc->IsModified());
        // The first document is gone before the project is read, so the two documents share only
        // the file and the workspace.
        doc.reset();

        auto reopened = NewDoc();
        ASSERT_TRUE(reopened->Open(PathOf("first.lmr")));
        EXPECT_EQ(reopened->PictureWidth(), 64);
        EXPECT_TRUE(reopened->SizeConfirmed());
        EXPECT_EQ(reopened->Toolpath() != nullptr, withToolpath);
        // The preview is not stored: a reopened project can have a toolpath but no preview.
        EXPECT_EQ(reopened->PreviewRelief(), nullptr);
        // Saving the reopened document must give the same bytes in every stream as the first save.
        ASSERT_TRUE(reopened->WriteProject(PathOf("second.lmr")));

        const struct {
            const char* storage;
            const char* stream;
        } streams[] = {{"LumoraData", "Data"}, {"LumoraData", "MaterialSize"}, {"LumoraData", "Simulation"},
                       {"LumoraData", "ToolpathParameters"}, {"LumoraData", "Tools"}, {"ReliefData", "ImageRelief"},
                       {"ImageData", "Image"}, {"ToolpathData", "Toolpath"}};
        for (const auto& s : streams) {
            const auto first = StreamBytes(PathOf("first.lmr"), s.storage, s.stream);
            EXPECT_EQ(first, StreamBytes(PathOf("second.lmr"), s.storage, s.stream)) << s.stream;
            // Two empty reads would compare equal, so each stream must also be present; only the
            // toolpath stream is absent without a toolpath.
            if (std::string_view(s.stream) != "Toolpath" || withToolpath) {
                EXPECT_FALSE(first.empty()) << s.stream;
            }
        }
        auto file = utCompoundFile::OpenForReading(PathOf("first.lmr"));
        // The ToolpathData storage itself exists only when a toolpath was calculated.
        EXPECT_EQ(file->EnterStorage("ToolpathData"), withToolpath);
    }
}

TEST_F(LumoraDocTest, WithoutTheSimulatedCutTheToolpathAndTheProjectAreTheSame)
{
    // The picture of a photograph with transparency, whose file is not the picture, is encoded while
    // the calculation runs, or when the project is written, as the command line does without a project
    // to save; the project holds exactly its PNG file either way. Every toolpath has an identifier of
    // its own, so that is left out of the comparison.
    const std::filesystem::path picture = std::filesystem::path(LUMORA_TEST_DATA) / "horse.png";
    const auto tool = VBit();
    const struct {
        const char* storage;
        const char* stream;
    } streams[] = {{"LumoraData", "Data"}, {"LumoraData", "MaterialSize"}, {"LumoraData", "Simulation"},
                   {"LumoraData", "ToolpathParameters"}, {"LumoraData", "Tools"}, {"ReliefData", "ImageRelief"},
                   {"ImageData", "Image"}, {"ToolpathData", "Toolpath"}};
    // Index 0 holds the simulated run's streams and index 1 the plain run's, each in the order of
    // streams.
    std::vector<std::vector<std::uint8_t>> written[2];
    for (const bool simulate : {true, false}) {
        SCOPED_TRACE(simulate);
        auto doc = NewDoc();
        // Encoding ahead goes with simulation, so the two runs encode the picture at different
        // times and must still store the same bytes.
        doc->SetEncodesPictureAhead(simulate);
        ASSERT_TRUE(doc->OpenPicture(picture));
        SetCarving(70.0, true);
        ASSERT_TRUE(doc->Calculate(tool.get(), utVector3D(0, 0, 25), simulate));
        ASSERT_TRUE(doc->Toolpath());
        const rlfRelief* preview = doc->PreviewRelief();
        ASSERT_TRUE(preview);
        float lowest = 0.0f;
        for (int y = 0; y < preview->Ny(); ++y)
            for (int x = 0; x < preview->Nx(); ++x)
                lowest = std::min(lowest, preview->GetCell(x, y));
        EXPECT_EQ(lowest < -0.5f, simulate) << "the preview block is cut only when simulated";

        const std::filesystem::path path = PathOf(simulate ? "simulated.lmr" : "plain.lmr");
        ASSERT_TRUE(doc->WriteProject(path));
        for (const auto& s : streams) {
            std::vector<std::uint8_t> bytes = StreamBytes(path, s.storage, s.stream);
            EXPECT_FALSE(bytes.empty()) << s.stream;
            // The toolpath's identifier differs between runs; its first occurrence in each stream
            // is zeroed so the rest can be compared byte for byte.
            const mcToolpathId& id = doc->Toolpath()->Id();
            const auto at = std::search(bytes.begin(), bytes.end(), id.begin(), id.end());
            if (at != bytes.end())
                std::fill_n(at, id.size(), std::uint8_t{0});
            written[simulate ? 0 : 1].push_back(std::move(bytes));
        }

        // Entry 6 is ImageData/Image: 8 bytes, then the PNG encoding of the picture.
        const std::vector<std::uint8_t>& image = written[simulate ? 0 : 1][6];
        const std::optional<std::vector<std::uint8_t>> png = doc->GetPicture()->Encode(PictureFormat::Png);
        ASSERT_TRUE(png);
        ASSERT_EQ(image.size(), 8 + png->size());
        EXPECT_TRUE(std::equal(png->begin(), png->end(), image.begin() + 8));
    }
    // Every stream, the toolpath included once its identifier is blanked, must match between the
    // two runs.
    for (std::size_t i = 0; i < std::size(streams); ++i)
        EXPECT_EQ(written[0][i], written[1][i]) << streams[i].stream;
}

TEST_F(LumoraDocTest, APngFileThatIsExactlyThePictureIsStoredAsItIs)
{
    // The photograph's file holds a colour profile and text beside the picture; the project keeps
    // its image chunks, and so does every later save, also of the project read again.
    const std::filesystem::path picture = std::filesystem::path(LUMORA_TEST_DATA) / "chelsea.png";
    std::ifstream in(picture, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    // PngImageChunks keeps only the file's image chunks, so the result must be shorter than the
    // file, which also holds a profile and text.
    const std::optional<std::vector<std::uint8_t>> chunks = PngImageChunks(file);
    ASSERT_TRUE(chunks);
    ASSERT_LT(chunks->size(), file.size());

    auto doc = NewDoc();
    ASSERT_TRUE(doc->OpenPicture(picture));
    ASSERT_TRUE(doc->WriteProject(PathOf("first.lmr")));
    // Two saves of the same document, and a save of the project read back, must all keep exactly
    // those chunks.
    ASSERT_TRUE(doc->WriteProject(PathOf("second.lmr")));
    doc.reset();
    auto reopened = NewDoc();
    ASSERT_TRUE(reopened->Open(PathOf("first.lmr")));
    ASSERT_TRUE(reopened->WriteProject(PathOf("third.lmr")));
    for (const char* name : {"first.lmr", "second.lmr", "third.lmr"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> image = StreamBytes(PathOf(name), "ImageData", "Image");
        ASSERT_EQ(image.size(), 8 + chunks->size());
        // The stream's first byte names the picture format.
        EXPECT_EQ(image[0], static_cast<std::uint8_t>(PictureFormat::Png));
        EXPECT_TRUE(std::equal(chunks->begin(), chunks->end(), image.begin() + 8));
    }
}

// Writes a project by hand from the streams of a real one, with one change.
void CopyProject(const std::filesystem::path& from, const std::filesystem::path& to,
                 const std::function<bool(std::string_view storage, std::string_view stream, std::vector<std::uint8_t>&)>& edit)
{
    // Storages and streams absent from the source are skipped. A stream is written only when the
    // edit returns true, so an edit can change the bytes or drop the stream.
    auto in = utCompoundFile::OpenForReading(from);
    auto out = utCompoundFile::CreateForWriting(to);
    // The layout fixes the order of storages and streams in the copy, including the optional
    // Adjustments stream.
    const std::pair<const char*, std::vector<const char*>> layout[] = {
        {"LumoraData", {"Data", "MaterialSize", "Simulation", "ToolpathParameters", "Tools"}},
        {"ReliefData", {"ImageRelief"}},
        {"ImageData", {"Image", "Adjustments"}},
        {"ToolpathData", {"Toolpath"}}};
    for (const auto& [storage, streams] : layout) {
        if (!in->EnterStorage(storage))
            continue;
        out->EnterStorage(storage);
        for (const char* stream : streams) {
            if (!in->Holds(stream))
                continue;
            // value() throws if a stream that Holds reported cannot be read.
            std::vector<std::uint8_t> bytes = in->ReadStream(stream).value();
            if (edit(storage, stream, bytes))
                out->WriteStream(stream, bytes);
        }
        // Each storage is left in both files before the next one is entered.
        in->LeaveStorage();
        out->LeaveStorage();
    }
    // The copy is complete on disk only once Close succeeds.
    ASSERT_TRUE(out->Close());
}

TEST_F(LumoraDocTest, MalformedProjectsAreRefusedWithoutChangingTheWorkspace)
{
    {
        auto doc = NewDoc();
        ASSERT_TRUE(doc->OpenPicture(WritePicture("p.png", 32, 32)));
        ASSERT_TRUE(CalculateDefault(*doc, VBit().get()));
        ASSERT_TRUE(doc->WriteProject(PathOf("good.lmr")));
    }
    // The cases are a text file, a file with no LumoraData storage, projects missing their
    // toolpath stream or relief, one whose version record reads 3, one with its tool stream
    // halved, and a path that does not exist.
    std::ofstream(PathOf("text.lmr")) << "not a compound file";
    CopyProject(PathOf("good.lmr"), PathOf("no-toolpath-stream.lmr"),
                [](std::string_view, std::string_view stream, auto&) { return stream != "Toolpath"; });
    CopyProject(PathOf("good.lmr"), PathOf("no-relief.lmr"),
                [](std::string_view, std::string_view stream, auto&) { return stream != "ImageRelief"; });
    // The first byte of Data holds the record's version; 3 is not one the reader accepts.
    CopyProject(PathOf("good.lmr"), PathOf("record-3.lmr"), [](std::string_view, std::string_view stream, auto& bytes) {
        if (stream == "Data")
            bytes[0] = 3;
        return true;
    });
    CopyProject(PathOf("good.lmr"), PathOf("cut-tool.lmr"), [](std::string_view, std::string_view stream, auto& bytes) {
        if (stream == "Tools")
            bytes.resize(bytes.size() / 2);
        return true;
    });
    auto noData = utCompoundFile::CreateForWriting(PathOf("no-data.lmr"));
    noData->EnterStorage("Other");
    noData->WriteStream("Data", std::vector<std::uint8_t>{1});
    ASSERT_TRUE(noData->Close());

    // These are changed after the good project is written, so any refused open that touched the
    // workspace would show here.
    material.Set(true, 11.0, 22.0, 3.0, mcXYOrigin::Centre, utPoint2D(0, 0), true);
    carving.carvingDepth = 0.125;
    for (const char* name : {"text.lmr", "no-data.lmr", "no-toolpath-stream.lmr", "no-relief.lmr", "record-3.lmr",
                             "cut-tool.lmr", "missing.lmr"}) {
        auto doc = NewDoc();
        // Each refusal must leave no relief and the workspace as set above.
        EXPECT_FALSE(doc->Open(PathOf(name))) << name;
        EXPECT_EQ(doc->Relief(), nullptr) << name;
        EXPECT_DOUBLE_EQ(material.Width(), 11.0) << name;
        EXPECT_DOUBLE_EQ(carving.carvingDepth, 0.125) << name;
    }
}

// The little-endian bytes of the values, as an archive stores them.
template <class... Values>
std::vector<std::uint8_t> BytesOf(Values... values)
{
    std::vector<std::uint8_t> bytes;
    // Copies each value's object bytes in the host's order, one after another with no padding, so
    // a double adds 8 bytes and an int32_t or a float adds 4.
    const auto append = [&bytes](auto value) {
        const auto* first = reinterpret_cast<const std::uint8_t*>(&value);
        bytes.insert(bytes.end(), first, first + sizeof(value));
    };
    (append(values), ...);
    return bytes;
}

// Replaces every run of `from` in the bytes by `to`, of the same length; false when there is none.
bool ReplaceBytes(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& from, const std::vector<std::uint8_t>& to)
{
    // After each match the search restarts one byte on, so overlapping runs are found too; since
    // to is as long as from, the vector's size never changes.
    bool found = false;
    for (auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end()); at != bytes.end();
         at = std::search(at + 1, bytes.end(), from.begin(), from.end())) {
        std::copy(to.begin(), to.end(), at);
        found = true;
    }
    return found;
}

TEST_F(LumoraDocTest, ProjectsWithToolValuesOrAHomeNoMachineShouldBeSentAreRefused)
{
    // Carved with the new V-bit's values (50 and 25 mm/sec, 12000 rpm, tool 1), a clearance of 5 and home
    // (0, 0, 25) over a block whose top is z = 0.
    {
        auto doc = NewDoc();
        ASSERT_TRUE(doc->OpenPicture(WritePicture("p.png", 32, 32)));
        ASSERT_TRUE(CalculateDefault(*doc, VBit().get()));
        ASSERT_TRUE(doc->WriteProject(PathOf("good.lmr")));
    }
    // The new V-bit's feed and plunge rates, rate unit 0, spindle speed and tool number, in the
    // byte form a project stores them; they are found by value in whichever stream holds them.
    const std::vector<std::uint8_t> toolValues = BytesOf(50.0, 25.0, std::int32_t{0}, std::int32_t{12000}, std::int32_t{1});
    // Home's x, y and z are floats that follow the two doubles of 5; the cases below change only
    // the floats.
    const std::vector<std::uint8_t> position = BytesOf(5.0, 5.0, 0.0f, 0.0f, 25.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case changes one value to one no machine should be sent; every such project must be
    // refused and leave no toolpath.
    const struct {
        const char* what;
        std::vector<std::uint8_t> from;
        std::vector<std::uint8_t> to;
    } cases[] = {
        {"a negative feed rate", toolValues, BytesOf(-6000.0, 25.0, std::int32_t{0}, std::int32_t{12000}, std::int32_t{1})},
        {"a feed rate of 0", toolValues, BytesOf(0.0, 25.0, std::int32_t{0}, std::int32_t{12000}, std::int32_t{1})},
        {"a feed rate no machine moves at", toolValues,
         BytesOf(1e-300, 25.0, std::int32_t{0}, std::int32_t{12000}, std::int32_t{1})},
        {"a feed rate of 300 digits", toolValues, BytesOf(1e300, 25.0, std::int32_t{0}, std::int32_t{12000}, std::int32_t{1})},
        {"a negative plunge rate", toolValues, BytesOf(50.0, -1.0, std::int32_t{0}, std::int32_t{12000}, std::int32_t{1})},
        {"a rate unit that names none", toolValues, BytesOf(50.0, 25.0, std::int32_t{9}, std::int32_t{12000}, std::int32_t{1})},
        {"a negative spindle speed", toolValues, BytesOf(50.0, 25.0, std::int32_t{0}, std::int32_t{-12000}, std::int32_t{1})},
        {"a negative tool number", toolValues, BytesOf(50.0, 25.0, std::int32_t{0}, std::int32_t{12000}, std::int32_t{-7})},
        {"a home below the material's top", position, BytesOf(5.0, 5.0, 0.0f, 0.0f, -20.0f)},
        {"a home below the safe height", position, BytesOf(5.0, 5.0, 0.0f, 0.0f, 4.0f)},
        {"a home height that is no number", position, BytesOf(5.0, 5.0, 0.0f, 0.0f, nan)},
        {"a home far below", position, BytesOf(5.0, 5.0, 0.0f, 0.0f, -50000.0f)},
        {"a home far above", position, BytesOf(5.0, 5.0, 0.0f, 0.0f, 1e30f)},
        {"a home far beside the material", position, BytesOf(5.0, 5.0, 20000.0f, 20000.0f, 30.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool changed = false;
        CopyProject(PathOf("good.lmr"), PathOf("bad.lmr"), [&](std::string_view, std::string_view, auto& bytes) {
            // ReplaceBytes comes before the ||, so every stream is searched even after an earlier
            // one matched.
            changed = ReplaceBytes(bytes, c.from, c.to) || changed;
            return true;
        });
        // The pattern must have been found, or the refusal below would not test the value at all.
        ASSERT_TRUE(changed);
        auto doc = NewDoc();
        EXPECT_FALSE(doc->Open(PathOf("bad.lmr")));
        EXPECT_EQ(doc->Toolpath(), nullptr);
    }

    // A name holding line breaks is read as one line; its length stays that of the original.
    const std::string name = "V-Bit (60 deg 6 mm)";
    const std::string broken = "V-Bit\r\nJZ,-40\r\nM3,1";
    // Equal lengths keep every stream's byte layout, so only the characters of the name differ.
    ASSERT_EQ(name.size(), broken.size());
    CopyProject(PathOf("good.lmr"), PathOf("names.lmr"), [&](std::string_view, std::string_view, auto& bytes) {
        ReplaceBytes(bytes, {name.begin(), name.end()}, {broken.begin(), broken.end()});
        return true;
    });
    auto doc = NewDoc();
    ASSERT_TRUE(doc->Open(PathOf("names.lmr")));
    ASSERT_NE(doc->Toolpath(), nullptr);
    // Each CR and each LF becomes a space, so each line break turns into two spaces and the name
    // keeps its 19 characters.
    EXPECT_EQ(doc->Toolpath()->Tool()->Name(), "V-Bit  JZ,-40  M3,1");
    EXPECT_EQ(doc->Tool()->Name(), "V-Bit  JZ,-40  M3,1");
}

TEST_F(LumoraDocTest, OlderVersionRecordsReadAsTheCurrentOne)
{
    {
        auto doc = NewDoc();
        ASSERT_TRUE(doc->OpenPicture(WritePicture("p.png", 30, 20)));
        ASSERT_TRUE(doc->WriteProject(PathOf("v2.lmr")));
    }
    // Versions 0 and 1 are made by rewriting the first byte of Data and dropping its last byte.
    for (const std::uint8_t version : {0, 1}) {
        CopyProject(PathOf("v2.lmr"), PathOf("old.lmr"), [version](std::string_view, std::string_view stream, auto& bytes) {
            if (stream == "Data") {
                bytes[0] = version;
                bytes.pop_back(); // versions 0 and 1 end before the reserved byte
            }
            return true;
        });
        auto doc = NewDoc();
        // The older record opens and gives the same picture.
        ASSERT_TRUE(doc->Open(PathOf("old.lmr"))) << int(version);
        EXPECT_EQ(doc->PictureWidth(), 30);
        EXPECT_EQ(doc->PictureHeight(), 20);
    }
}

} // namespace

namespace {

TEST_F(LumoraDocTest, EveryChangeIsRefusedWhileACalculationRunsAndTheCalculationIsUndisturbed)
{
    const auto tool = VBit();
    auto reference = NewDoc();
    ASSERT_TRUE(reference->OpenPicture(WritePicture("p.png", 100, 100)));
    ASSERT_TRUE(CalculateDefault(*reference, tool.get()));
    // These are the moves of an undisturbed calculation, which each disturbed one must match.
    const std::vector<std::uint8_t> referenceMoves = reference->Toolpath()->Moves().Bytes();
    reference.reset();

    auto doc = NewDoc();
    // The same picture file that the reference wrote.
    ASSERT_TRUE(doc->OpenPicture(PathOf("p.png")));
    const auto otherTool = ToolDatabase::MakeVBit(90.0, 3.0, true);
    // Stays null unless one of the job calls makes a job during the calculation.
    std::unique_ptr<Job> job;
    const struct {
        const char* name;
        std::function<LumoraResult()> call;
    } intrusions[] = {
        {"Calculate", [&] { return doc->Calculate(otherTool.get(), utVector3D(0, 0, 25)); }},
        {"MakeCalculateJob", [&] { return doc->MakeCalculateJob(otherTool.get(), utVector3D(0, 0, 25), true, job); }},
        {"BuildToolpath", [&] { return doc->BuildToolpath(utVector3D(0, 0, 25), 0.02); }},
        {"PreviewToolpath", [&] { return doc->PreviewToolpath(); }},
        {"MakePreviewJob", [&] { return doc->MakePreviewJob(job); }},
        {"ToggleHighResPreview", [&] { return doc->ToggleHighResPreview(); }},
        {"SetJobSize", [&] { return doc->SetJobSize(5.0, 5.0, utPoint2D(1.0, 1.0)); }},
        {"DiscardResults", [&] { return doc->DiscardResults(); }},
        {"MakeColourTransparent", [&] { return doc->MakeColourTransparent(kBlack, false, 20); }},
        {"PickTransparentColourAtCell", [&] { return doc->PickTransparentColourAtCell(50, 50, true, 0); }},
        {"ClearTransparency", [&] { return doc->ClearTransparency(); }},
        {"OpenPicture", [&] { return doc->OpenPicture(PathOf("p.png")); }},
        {"WriteProject", [&] { return doc->WriteProject(PathOf("during.lmr")); }},
    };
    for (const auto& intrusion : intrusions) {
        std::vector<LumoraStatus> seen;
        // Starts true so the check below also fails when the intrusion never ran.
        bool toolpathDiscarded = true;
        // The host runs this while reporting progress; the test expects it twice, once per stage.
        host.intrusion = [&] {
            seen.push_back(intrusion.call().status);
            toolpathDiscarded = doc->DiscardToolpath();
        };
        host.progressTexts.clear();
        const LumoraResult result = CalculateDefault(*doc, tool.get());
        // Cleared before the next case, so no later call sets it off.
        host.intrusion = nullptr;

        ASSERT_TRUE(result) << intrusion.name;
        // Once in the projection and once in the simulated cut.
        EXPECT_EQ(host.progressTexts, (std::vector<std::string>{"Calculating", "Simulate Toolpath"}));
        EXPECT_EQ(seen, std::vector<LumoraStatus>(2, LumoraStatus::Busy)) << intrusion.name;
        EXPECT_FALSE(toolpathDiscarded) << intrusion.name;
        // The refused job calls made no job.
        EXPECT_FALSE(job) << intrusion.name;
        EXPECT_FALSE(doc->IsBusy());
        EXPECT_EQ(doc->Toolpath()->Moves().Bytes(), referenceMoves) << intrusion.name;
        EXPECT_EQ(doc->Tool()->Description(), tool->Description()) << intrusion.name;
        // 12.7 mm is 100 pixels at 200 dpi, so the refused SetJobSize left the size alone.
        EXPECT_FLOAT_EQ(doc->Relief()->SizeX(), 12.7f) << intrusion.name;
        EXPECT_FALSE(doc->HasTransparentCells()) << intrusion.name;
        // The refused WriteProject wrote no file.
        EXPECT_FALSE(std::filesystem::exists(PathOf("during.lmr")));
    }
}

TEST_F(LumoraDocTest, TheHostHearsOfEveryChange)
{
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OpenPicture(WritePicture("p.png", 40, 40)));
    // Counts the notifications whose bits include the flag.
    const auto heard = [&](unsigned flag) {
        return std::count_if(host.changes.begin(), host.changes.end(), [flag](unsigned c) { return (c & flag) != 0; });
    };
    EXPECT_GT(heard(kPictureChanged), 0);

    host.changes.clear();
    ASSERT_TRUE(doc->SetJobSize(10.0, 10.0, utPoint2D(UNSET, UNSET)));
    EXPECT_GT(heard(kSizeConfirmedChanged), 0);
    EXPECT_GT(heard(kModifiedChanged), 0);

    host.changes.clear();
    ASSERT_TRUE(CalculateDefault(*doc, VBit().get()));
    EXPECT_EQ(heard(kBusyChanged), 2); // set and cleared once for the whole pipeline
    EXPECT_GT(heard(kToolpathChanged), 0);
    EXPECT_GT(heard(kPreviewChanged), 0);

    host.changes.clear();
    ASSERT_TRUE(doc->DiscardToolpath());
    EXPECT_GT(heard(kToolpathChanged), 0);
}

} // namespace

namespace {

TEST_F(LumoraDocTest, PreviewAndToolpathTakeTurnsOnlyWhenBothExist)
{
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OpenPicture(WritePicture("p.png", 40, 40)));
    // Without results there is nothing to toggle with, so the toggle is refused.
    EXPECT_FALSE(doc->TogglePreviewAndToolpath());
    ASSERT_TRUE(CalculateDefault(*doc, VBit().get()));
    ASSERT_TRUE(doc->PreviewShown());
    ASSERT_TRUE(doc->TogglePreviewAndToolpath());
    EXPECT_FALSE(doc->PreviewShown());
    EXPECT_EQ(doc->ShownItem(), LumoraDoc::Shown::Toolpath);
    ASSERT_TRUE(doc->TogglePreviewAndToolpath());
    EXPECT_TRUE(doc->PreviewShown());
}

} // namespace

namespace {

using StreamEdit = std::function<bool(std::string_view storage, std::string_view stream, std::vector<std::uint8_t>&)>;

// Changes one stream of a project: its bytes, or leaves it out when the edit answers false.
StreamEdit OnStream(std::string_view name, std::function<bool(std::vector<std::uint8_t>&)> edit)
{
    // Streams of other names are kept as they are; the named one goes through the edit, whose
    // answer decides whether it is written.
    return [name, edit](std::string_view, std::string_view stream, std::vector<std::uint8_t>& bytes) {
        return stream != name || edit(bytes);
    };
}

std::function<bool(std::vector<std::uint8_t>&)> CutTo(double share)
{
    return [share](std::vector<std::uint8_t>& bytes) {
        // Rounds down: a share of 0.5 of 101 bytes keeps 50.
        bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * share));
        return true;
    };
}

std::function<bool(std::vector<std::uint8_t>&)> PutInt32At(std::size_t at, std::int32_t value)
{
    return [at, value](std::vector<std::uint8_t>& bytes) {
        // Overwrites four bytes in host order; at plus 4 must lie within the stream.
        std::memcpy(bytes.data() + at, &value, sizeof value);
        return true;
    };
}

} // namespace

TEST_F(LumoraDocTest, DamagedProjectsNameTheDamagedPart)
{
    {
        auto doc = NewDoc();
        ASSERT_TRUE(doc->OpenPicture(WritePicture("p.png", 32, 32)));
        ASSERT_TRUE(CalculateDefault(*doc, VBit().get()));
        ASSERT_TRUE(doc->WriteProject(PathOf("good.lmr")));
    }
    // The tool stream: a leading word, the tag of a new class "mcVBitTool" (16 bytes), the tool's
    // version, kind, radius and profile height, then its cutting values.
    constexpr std::size_t kToolCuttingValues = 4 + 16 + 16;
    // The relief stream: the tag of a new class "rlfDrawableRelief" (23 bytes), then its version.
    constexpr std::size_t kReliefVersion = 23;
    // Each case damages one stream of good.lmr, and the refusal must name that stream and what is
    // wrong with it, in one fixed sentence.
    const struct {
        const char* what;
        StreamEdit edit;
        const char* problem;
    } cases[] = {
        {"record cut", OnStream("Data", CutTo(0.2)), "the project's version record (LumoraData/Data) is truncated"},
        {"record version", OnStream("Data", PutInt32At(0, 3)),
         "the project's version record (LumoraData/Data) is damaged: wrong version"},
        {"material cut", OnStream("MaterialSize", CutTo(0.5)), "the material block (LumoraData/MaterialSize) is truncated"},
        {"no material", OnStream("MaterialSize", [](auto&) { return false; }),
         "the material block (LumoraData/MaterialSize) is missing"},
        {"preview cut", OnStream("Simulation", CutTo(0.5)), "the preview settings (LumoraData/Simulation) are truncated"},
        {"parameters cut", OnStream("ToolpathParameters", CutTo(0.5)),
         "the carving parameters (LumoraData/ToolpathParameters) are truncated"},
        {"tool cut in its values", OnStream("Tools", [](auto& bytes) {
             // Keeps only two bytes of the cutting values, so the tool's class and shape read but
             // its cutting values end early.
             bytes.resize(kToolCuttingValues + 2);
             return true;
         }),
         "the tool's cutting values (LumoraData/Tools) are truncated"},
        {"tool of no known kind", OnStream("Tools", [](auto& bytes) {
             // The tag's 16 bytes hold the 10-letter name after 6 other bytes, so the name's third
             // letter sits at 4 + 6 + 2.
             bytes[4 + 6 + 2] = 'X'; // mcVBitTool becomes mcXBitTool
             return true;
         }),
         "the tool (LumoraData/Tools) is damaged: unknown class mcXBitTool"},
        {"relief version", OnStream("ImageRelief", PutInt32At(kReliefVersion, 9)),
         "the relief (ReliefData/ImageRelief) is damaged: wrong version"},
        {"relief cut", OnStream("ImageRelief", CutTo(0.8)), "the relief's heights (ReliefData/ImageRelief) are truncated"},
        {"relief grid garbled", OnStream("ImageRelief", [](auto& bytes) {
             // 20 bytes shortly before the end, inside the height grid, are overwritten, and the
             // stream keeps its length.
             std::fill(bytes.end() - 40, bytes.end() - 20, std::uint8_t{0xA5});
             return true;
         }),
         "the relief's heights (ReliefData/ImageRelief) are damaged: damaged height grid"},
        {"no relief", OnStream("ImageRelief", [](auto&) { return false; }),
         "the relief (ReliefData/ImageRelief) is missing"},
        {"picture cut", OnStream("Image", CutTo(0.5)), "the picture (ImageData/Image) is truncated"},
        {"picture garbled", OnStream("Image", [](auto& bytes) {
             // Keeps the stream's 8-byte header, the first 40 bytes of the PNG and its last 16,
             // and overwrites everything between.
             std::fill(bytes.begin() + 8 + 40, bytes.end() - 16, std::uint8_t{0x55});
             return true;
         }),
         "the picture (ImageData/Image) cannot be decoded: the picture is damaged or incomplete"},
        {"toolpath cut", OnStream("Toolpath", CutTo(0.6)), "the toolpath's moves (ToolpathData/Toolpath) are truncated"},
        {"no toolpath stream", OnStream("Toolpath", [](auto&) { return false; }),
         "the toolpath (ToolpathData/Toolpath) is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CopyProject(PathOf("good.lmr"), PathOf("damaged.lmr"), c.edit);
        auto doc = NewDoc();
        const LumoraResult opened = doc->Open(PathOf("damaged.lmr"));
        EXPECT_EQ(opened.status, LumoraStatus::Failed);
        // The whole message is the quoted path, the problem and a full stop.
        EXPECT_EQ(opened.message, "Cannot read the project \"" + PathOf("damaged.lmr").string() + "\": " + c.problem + ".");
        EXPECT_EQ(doc->Relief(), nullptr);
    }
    std::ofstream(PathOf("text.lmr")) << "not a compound file";
    // A file that is not a compound file, and one without the LumoraData storage, each give a
    // message of its own.
    EXPECT_NE(NewDoc()->Open(PathOf("text.lmr")).message.find(": no compound file can be read from it: it is not a project file, or it is cut short."),
              std::string::npos);
    auto other = utCompoundFile::CreateForWriting(PathOf("other.lmr"));
    other->EnterStorage("Other");
    other->WriteStream("Data", std::vector<std::uint8_t>{1});
    ASSERT_TRUE(other->Close());
    EXPECT_NE(NewDoc()->Open(PathOf("other.lmr")).message.find(": the storage LumoraData is missing."),
              std::string::npos);
}

TEST_F(LumoraDocTest, PicturesOverThePixelLimitAreRefusedWithTheirSizeAndTheLimit)
{
    // A PNG header claiming 100000 x 100000 pixels, with no data behind it.
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Appends a chunk as PNG lays it out: the data's length in four big-endian bytes, the type,
    // the data, then the CRC-32 of type and data, computed bit by bit and inverted.
    const auto appendChunk = [&png](const char* type, std::vector<std::uint8_t> data) {
        for (const int shift : {24, 16, 8, 0})
            png.push_back(static_cast<std::uint8_t>(data.size() >> shift));
        data.insert(data.begin(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        std::uint32_t crc = 0xFFFFFFFFu; // over the chunk's type and data
        for (const std::uint8_t byte : data) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        for (const int shift : {24, 16, 8, 0})
            png.push_back(static_cast<std::uint8_t>(~crc >> shift));
    };
    // Only the header's claimed size matters: the picture must be refused from it before any pixel
    // data is read.
    appendChunk("IHDR", {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 2, 0, 0, 0});
    appendChunk("IDAT", {});
    appendChunk("IEND", {});
    const std::filesystem::path path = PathOf("bomb.png");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                static_cast<std::streamsize>(png.size()));
    auto doc = NewDoc();
    const LumoraResult opened = doc->Open(path);
    EXPECT_EQ(opened.status, LumoraStatus::Failed);
    // 100000 x 100000 is ten billion pixels, or 10000 megapixels, ten times the limit.
    EXPECT_EQ(opened.message, "Cannot read the picture \"" + path.string() +
                                  "\": the picture has 100000 x 100000 pixels (10000 megapixels), more than the limit "
                                  "of 1000 megapixels.");
    EXPECT_EQ(doc->Relief(), nullptr);
}

TEST_F(LumoraDocTest, OpeningAPictureShowsProgressAndCancelStopsIt)
{
    // Open also takes a picture file; this one is 1,080,000 pixels, over a million.
    const std::filesystem::path path = WritePicture("p.png", 1200, 900);
    {
        auto doc = NewDoc();
        ASSERT_TRUE(doc->Open(path));
        ASSERT_FALSE(host.progressTexts.empty());
        EXPECT_EQ(host.progressTexts.front(), LumoraDoc::kOpeningPictureText);
        EXPECT_FALSE(doc->IsBusy());
    }
    // With the host cancelling the progress, opening reports Cancelled and leaves no relief and no
    // busy state.
    host.cancelProgress = true;
    auto doc = NewDoc();
    const LumoraResult opened = doc->Open(path);
    EXPECT_EQ(opened.status, LumoraStatus::Cancelled);
    EXPECT_EQ(doc->Relief(), nullptr);
    EXPECT_FALSE(doc->IsBusy());
}

namespace {

// Whether each cell of the relief is transparent, by rows from the bottom.
std::vector<std::vector<bool>> TransparentCells(const rlfRelief& relief)
{
    // Row y of the result is row y of the relief, so the grid lines up with that of PixelsOf for
    // comparison.
    std::vector<std::vector<bool>> cells(relief.Ny(), std::vector<bool>(relief.Nx()));
    for (int y = 0; y < relief.Ny(); ++y)
        for (int x = 0; x < relief.Nx(); ++x)
            cells[y][x] = IsNoData(relief.GetCell(x, y));
    return cells;
}

// Whether each pixel of the picture has the colour, by rows from the bottom.
std::vector<std::vector<bool>> PixelsOf(const Picture& picture, PictureColour colour)
{
    std::vector<std::vector<bool>> pixels(picture.Height(), std::vector<bool>(picture.Width()));
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            pixels[y][x] = picture.Pixel(x, y) == colour;
    return pixels;
}

std::vector<std::uint8_t> BlockOf(const rlfRelief& relief)
{
    // The first call, with no buffer, gives the size; the second fills the buffer.
    std::vector<std::uint8_t> block(relief.EncodeBlock(nullptr));
    relief.EncodeBlock(block.data());
    return block;
}

} // namespace

TEST_F(LumoraDocTest, AdjustmentsMakeTheReliefFromTheAdjustedPicture)
{
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OpenPicture(WritePicture("p.png", 40, 20)));
    // The material setup sizes the job and the relief alike.
    material.Set(true, 100.0, 50.0, 19.0, mcXYOrigin::LowerLeft, utPoint2D(0.0, 0.0), true);
    ASSERT_TRUE(doc->SetJobSize(100.0, 50.0, utPoint2D(UNSET, UNSET)));
    ASSERT_TRUE(CalculateDefault(*doc, VBit().get()));
    ASSERT_TRUE(doc->WriteProject(PathOf("p.lmr")));
    const Picture& picture = *doc->GetPicture();

    // The left three quarters, turned right: 20 x 30 pixels, sized at the resolution of the job, whose size
    // is to be confirmed again; the results are gone.
    PictureAdjustments turned;
    // The crop is x, y, width, height: the left 30 of the 40 columns and all 20 rows, which turned
    // right become 20 x 30.
    turned.crop = {0, 0, 30, 20};
    turned.TurnRight();
    ASSERT_TRUE(doc->SetAdjustments(turned));
    EXPECT_TRUE(doc->IsModified());
    const Picture& adjusted = *doc->AdjustedPicture();
    ASSERT_EQ(adjusted.Width(), 20);
    ASSERT_EQ(adjusted.Height(), 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x) {
            // SourcePixel counts rows from the top and Pixel from the bottom, so both rows are
            // flipped: 29 - y in the 30-row result and 19 - source.y in the 20-row picture.
            const PictureAdjustments::Pixel source = turned.SourcePixel(x, 29 - y, 40, 20);
            ASSERT_EQ(adjusted.Pixel(x, y), picture.Pixel(source.x, 19 - source.y));
        }
    const rlfRelief* relief = doc->Relief();
    EXPECT_EQ(relief->Nx(), 20);
    EXPECT_EQ(relief->Ny(), 30);
    EXPECT_EQ(relief->AttachedPicture(), &adjusted);
    // 20 pixels at 200 dpi are 2.54 mm, replacing the 100 mm set above; 30 pixels are 3.81 mm.
    EXPECT_NEAR(material.Width(), 20 / 200.0 * 25.4, 1e-9);
    EXPECT_NEAR(relief->SizeY(), 30 / 200.0 * 25.4, 1e-4);
    EXPECT_FALSE(doc->SizeConfirmed());
    EXPECT_FALSE(doc->Tool() || doc->Toolpath() || doc->PreviewRelief());

    // The depths are those of the adjusted picture: white 1 mm deep, black the full 10 mm.
    ASSERT_TRUE(doc->ConvertPictureToRelief(10.0, false, 0, 10.0));
    ASSERT_EQ(adjusted.Pixel(10, 15), kBlack);
    // Two white corners and the black middle are checked.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{10, 15}, std::pair{19, 29}})
        EXPECT_NEAR(relief->GetCell(x, y), adjusted.Pixel(x, y) == kWhite ? -1.0 : -10.0, 1e-4);
    // Flattened again, so the relief no longer holds these depths when the tones change.
    doc->FlattenRelief();

    // Tones keep the relief and its size; values out of range change nothing.
    PictureAdjustments brighter = turned;
    brighter.brightness = 50;
    ASSERT_TRUE(doc->SetAdjustments(brighter));
    // The same relief object: a tone change does not rebuild it.
    EXPECT_EQ(doc->Relief(), relief);
    EXPECT_EQ(doc->AdjustedPicture()->Pixel(10, 15), (PictureColour{128, 128, 128})); // black lifted by half of white
    PictureAdjustments tooBright = brighter;
    tooBright.brightness = 101;
    const LumoraResult refused = doc->SetAdjustments(tooBright);
    EXPECT_EQ(refused.status, LumoraStatus::Invalid);
    EXPECT_EQ(refused.message, "Brightness (101) must lie between -100 and 100");
    // The refused adjustments left the last accepted ones in place.
    EXPECT_EQ(doc->Adjustments(), brighter);

    // Without adjustments the relief shows the picture as opened again.
    ASSERT_TRUE(doc->SetAdjustments({}));
    EXPECT_EQ(doc->Relief()->Nx(), 40);
    EXPECT_EQ(doc->AdjustedPicture(), &picture);
    EXPECT_EQ(doc->Relief()->AttachedPicture(), &picture);

    // A project made before any adjustment opens as it was saved: the picture as opened, no stream of them.
    auto reopened = NewDoc();
    const LumoraResult read = reopened->Open(PathOf("p.lmr"));
    ASSERT_TRUE(read) << read.message;
    // p.lmr was written before any adjustment.
    EXPECT_TRUE(reopened->Adjustments().IsIdentity());
    EXPECT_EQ(reopened->AdjustedPicture(), reopened->GetPicture());
    auto file = utCompoundFile::OpenForReading(PathOf("p.lmr"));
    ASSERT_TRUE(file->EnterStorage("ImageData"));
    EXPECT_FALSE(file->Holds("Adjustments"));
}

TEST_F(LumoraDocTest, TransparentCellsStayWithTheirPixelsThroughCropsAndTurns)
{
    auto doc = NewDoc();
    // White with a black square, and a red mark in the lower-left corner that no turn maps onto itself.
    std::optional<Picture> picture = Picture::Create(24, 16, kWhite);
    for (int y = 4; y < 12; ++y)
        for (int x = 6; x < 18; ++x)
            picture->SetPixel(x, y, kBlack);
    constexpr PictureColour kRed{0, 0, 255};
    // A triangle of rows 0 to 2, 5, 4 and 3 pixels wide.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5 - y; ++x)
            picture->SetPixel(x, y, kRed);
    const std::filesystem::path path = PathOf("marked.png");
    const auto bytes = picture->Encode(PictureFormat::Png);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                static_cast<std::streamsize>(bytes->size()));
    ASSERT_TRUE(doc->OpenPicture(path));

    PictureAdjustments adjustments;
    adjustments.TurnRight();
    ASSERT_TRUE(doc->SetAdjustments(adjustments));
    // Picked on the turned picture: its cell (0, 23) is the red corner's pixel (0, 0) turned.
    ASSERT_TRUE(doc->PickTransparentColourAtCell(0, 23, false, 0));
    ASSERT_TRUE(doc->PickTransparentColourAtCell(8, 12, true, 0)); // and the black square
    // Expected transparency: every pixel of the adjusted picture that is red or black.
    const auto transparentPixels = [&doc] {
        std::vector<std::vector<bool>> red = PixelsOf(*doc->AdjustedPicture(), kRed);
        const std::vector<std::vector<bool>> black = PixelsOf(*doc->AdjustedPicture(), kBlack);
        for (std::size_t y = 0; y < red.size(); ++y)
            for (std::size_t x = 0; x < red[y].size(); ++x)
                red[y][x] = red[y][x] || black[y][x];
        return red;
    };
    EXPECT_EQ(TransparentCells(*doc->Relief()), transparentPixels());

    // The changes add up: each is applied to the adjustments left by the one before.
    const std::function<void(PictureAdjustments&)> changes[] = {
        [](PictureAdjustments& a) { a.FlipHorizontally(); },
        [](PictureAdjustments& a) { a.TurnRight(); },
        [](PictureAdjustments& a) { a.crop = {0, 5, 10, 11}; }, // the red corner and part of the square
        [](PictureAdjustments& a) { a.FlipVertically(); },
        [](PictureAdjustments& a) { a.gamma = 2.0; }, // black and red stay as they are
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        changes[i](adjustments);
        ASSERT_TRUE(doc->SetAdjustments(adjustments));
        EXPECT_EQ(TransparentCells(*doc->Relief()), transparentPixels());
    }

    // Pixels cropped away lose their transparency: they come back solid.
    adjustments.crop = {};
    ASSERT_TRUE(doc->SetAdjustments(adjustments));
    std::vector<std::vector<bool>> expected = transparentPixels();
    // The picture's size now that the crop is gone.
    const PictureSize size = adjustments.AdjustedSize(24, 16);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const PictureAdjustments::Pixel source = adjustments.SourcePixel(x, size.height - 1 - y, 24, 16);
            // A pixel stays transparent only if it lay inside the last crop: x from 0 to 9 and
            // rows 5 to 15 counted from the top.
            expected[y][x] = expected[y][x] && source.x < 10 && source.y >= 5;
        }
    EXPECT_EQ(TransparentCells(*doc->Relief()), expected);
}

TEST_F(LumoraDocTest, ARectangleDrawnOverThePictureCropsToItsCells)
{
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OpenPicture(WritePicture("p.png", 40, 20)));
    const auto pointOfCell = [&doc](double column, double row) {
        const rlfRelief& relief = *doc->Relief();
        return utVector3D(relief.OriginX() + column * relief.CellX(), relief.OriginY() + row * relief.CellY(), 0.0);
    };
    // Cells 10 to 19 across and rows 5 to 14 from the bottom: pixels 10 to 19 and 5 to 14 from the top.
    ASSERT_TRUE(doc->CropToArea(pointOfCell(19.2, 5.1), pointOfCell(9.8, 14.3)));
    EXPECT_EQ(doc->Adjustments().crop, (PictureRect{10, 5, 10, 10}));

    // On the turned crop, a rectangle reaching past the picture stops at its edge: the bottom five rows
    // of the crop turned right are its right five columns.
    PictureAdjustments turned = doc->Adjustments();
    turned.TurnRight();
    ASSERT_TRUE(doc->SetAdjustments(turned));
    // Rows -3 to 4 are clamped to rows 0 to 4, the bottom five rows of the turned 10 x 10 crop;
    // these come from the source's columns 15 to 19.
    ASSERT_TRUE(doc->CropToArea(pointOfCell(-3.0, -3.0), pointOfCell(30.0, 4.0)));
    EXPECT_EQ(doc->Adjustments().crop, (PictureRect{15, 5, 5, 10}));
    EXPECT_EQ(doc->Relief()->Nx(), 10);
    EXPECT_EQ(doc->Relief()->Ny(), 5);

    // Beside the picture: nothing changes.
    const PictureAdjustments before = doc->Adjustments();
    // Both points lie left of the picture: CropToArea still reports success, and the adjustments
    // stay as they were.
    ASSERT_TRUE(doc->CropToArea(pointOfCell(-9.0, 0.0), pointOfCell(-2.0, 3.0)));
    EXPECT_EQ(doc->Adjustments(), before);
}

TEST_F(LumoraDocTest, AdjustedProjectsReopenWithTheReliefTheyWereSavedWith)
{
    {
        auto doc = NewDoc();
        ASSERT_TRUE(doc->OpenPicture(WritePicture("p.png", 40, 20)));
        PictureAdjustments adjustments;
        // 30 x 16 pixels, turned left to 16 x 30 and then flipped.
        adjustments.crop = {4, 2, 30, 16};
        adjustments.TurnLeft();
        adjustments.FlipHorizontally();
        adjustments.gamma = 1.5;
        adjustments.autoLevels = true;
        ASSERT_TRUE(doc->SetAdjustments(adjustments));
        // Cell (0, 0) of the adjusted picture is made transparent, and the reopened relief must
        // keep it so.
        doc->PickTransparentColourAtCell(0, 0, false, 0);
        material.Set(true, 30.0, 60.0, 19.0, mcXYOrigin::LowerLeft, utPoint2D(0.0, 0.0), true);
        ASSERT_TRUE(doc->SetJobSize(30.0, 60.0, utPoint2D(UNSET, UNSET)));
        ASSERT_TRUE(CalculateDefault(*doc, VBit().get()));
        ASSERT_TRUE(doc->WriteProject(PathOf("adjusted.lmr")));
        auto reopened = NewDoc();
        ASSERT_TRUE(reopened->Open(PathOf("adjusted.lmr")));
        EXPECT_EQ(reopened->Adjustments(), adjustments);
        EXPECT_EQ(reopened->AdjustedPicture()->Encode(PictureFormat::Png), doc->AdjustedPicture()->Encode(PictureFormat::Png));
        // The reopened relief matches the saved one block for block, transparency included.
        EXPECT_EQ(BlockOf(*reopened->Relief()), BlockOf(*doc->Relief()));
        EXPECT_EQ(reopened->Relief()->AttachedPicture(), reopened->AdjustedPicture());
        // The picture stream holds the picture as opened.
        EXPECT_EQ(reopened->GetPicture()->Width(), 40);
        // Carved again, it gives the same toolpath.
        ASSERT_TRUE(CalculateDefault(*reopened, VBit().get()));
        // Only the size of the moves is compared.
        EXPECT_EQ(reopened->Toolpath()->Moves().ByteSize(), doc->Toolpath()->Moves().ByteSize());
    }

    // A reader that passes the stream by finds a relief that does not fit the picture, and says so; a
    // damaged stream names itself.
    CopyProject(PathOf("adjusted.lmr"), PathOf("passed-by.lmr"),
                [](std::string_view, std::string_view stream, auto&) { return stream != "Adjustments"; });
    CopyProject(PathOf("adjusted.lmr"), PathOf("too-wide.lmr"), [](std::string_view, std::string_view stream, auto& bytes) {
        if (stream == "Adjustments")
            bytes[12] = 200; // the crop's width
        return true;
    });
    CopyProject(PathOf("adjusted.lmr"), PathOf("version-9.lmr"), [](std::string_view, std::string_view stream, auto& bytes) {
        if (stream == "Adjustments")
            bytes[0] = 9;
        return true;
    });
    const struct {
        const char* name;
        const char* problem;
    } cases[] = {
        {"passed-by.lmr", "the relief (ReliefData/ImageRelief) has 16 x 30 cells but the picture (ImageData/Image) has 40 x 20 pixels"},
        {"too-wide.lmr", "the picture's adjustments (ImageData/Adjustments) do not fit the picture: The crop (200 x 16 pixels at 4, 2) must lie within the picture of 40 x 20 pixels"},
        {"version-9.lmr", "the picture's adjustments (ImageData/Adjustments) are damaged: wrong version"},
    };
    for (const auto& c : cases) {
        auto doc = NewDoc();
        const LumoraResult read = doc->Open(PathOf(c.name));
        EXPECT_FALSE(read);
        EXPECT_NE(read.message.find(c.problem), std::string::npos) << read.message;
        EXPECT_EQ(doc->Relief(), nullptr);
    }
}
