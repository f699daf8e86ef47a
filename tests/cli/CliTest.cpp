// Runs lumora-cli as a user would, on real photographs, and checks what it writes.
#include "CliFixture.hpp"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

class CliTest : public CliFixture {};

struct Extent {
    double minX = 1e300, minY = 1e300, minZ = 1e300;
    double maxX = -1e300, maxY = -1e300, maxZ = -1e300;
    int moves = 0;
};

// The extent of the positions that a G-code program moves through (absolute coordinates).
Extent GCodeExtent(const QString& path)
{
    std::ifstream file(path.toStdString());
    std::map<char, double> position{{'X', 0.0}, {'Y', 0.0}, {'Z', 0.0}};
    Extent extent;
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t comment = line.find('(');
        line = line.substr(0, comment);
        bool moved = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char word = line[i];
            if (word != 'X' && word != 'Y' && word != 'Z')
                continue;
            position[word] = std::stod(line.substr(i + 1));
            moved = true;
        }
        if (!moved)
            continue;
        ++extent.moves;
        extent.minX = std::min(extent.minX, position['X']);
        extent.maxX = std::max(extent.maxX, position['X']);
        extent.minY = std::min(extent.minY, position['Y']);
        extent.maxY = std::max(extent.maxY, position['Y']);
        extent.minZ = std::min(extent.minZ, position['Z']);
        extent.maxZ = std::max(extent.maxZ, position['Z']);
    }
    return extent;
}

TEST_F(CliTest, CarvesAPhotoIntoGCodeProjectAndPreview)
{
    const RunResult run = Run({"carve", Picture("chelsea.png"), "-o", Out("cat.ngc"), "--post", "LinuxCNC (mm)",
                               "--project", Out("cat.lmr"), "--preview", Out("cat.png"), "--preview-size", "640x400",
                               "--units", "mm", "--width", "150", "--thickness", "18", "--vbit", "90:6", "--depth", "1.5",
                               "--angle", "45", "--clearance", "4", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const QJsonObject summary = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    EXPECT_EQ(summary["picture"]["width"].toInt(), 451);
    EXPECT_EQ(summary["picture"]["height"].toInt(), 300);
    EXPECT_EQ(summary["job"]["units"].toString(), "mm");
    EXPECT_DOUBLE_EQ(summary["job"]["width"].toDouble(), 150.0);
    // Lengths are rounded to the job's precision, three decimals for millimetres.
    EXPECT_DOUBLE_EQ(summary["job"]["height"].toDouble(), 99.778);
    EXPECT_DOUBLE_EQ(summary["job"]["thickness"].toDouble(), 18.0);
    EXPECT_EQ(summary["tool"].toString(), "V-Bit (90 deg 6 mm)");
    EXPECT_DOUBLE_EQ(summary["depth"].toDouble(), 1.5);
    // A 90 degree V-bit 1.5 mm deep cuts 3 mm wide; 100 % spacing puts the lines 3 mm apart.
    EXPECT_NEAR(summary["line_distance"].toDouble(), 3.0, 1e-6);
    EXPECT_DOUBLE_EQ(summary["spacing_percent"].toDouble(), 100.0);
    EXPECT_GT(summary["lines"].toInt(), 40);
    EXPECT_GT(summary["machining_time_seconds"].toInt(), 0);
    EXPECT_FALSE(summary["machining_time"].toString().isEmpty());
    EXPECT_EQ(summary["outputs"]["gcode"].toString(), Out("cat.ngc"));
    EXPECT_EQ(summary["outputs"]["project"].toString(), Out("cat.lmr"));

    // Every position lies over the material and no cut goes below the carving depth.
    const Extent extent = GCodeExtent(Out("cat.ngc"));
    EXPECT_GT(extent.moves, 1000);
    EXPECT_GE(extent.minX, -1e-3);
    EXPECT_LE(extent.maxX, 150.0 + 1e-3);
    EXPECT_GE(extent.minY, -1e-3);
    EXPECT_LE(extent.maxY, 150.0 * 300 / 451 + 1e-3);
    EXPECT_GE(extent.minZ, -1.5 - 1e-3);
    EXPECT_LT(extent.minZ, -1.0);
    EXPECT_NEAR(extent.maxZ, 4.0, 1e-3);

    const QImage preview(Out("cat.png"));
    EXPECT_EQ(preview.width(), 640);
    EXPECT_EQ(preview.height(), 400);

    const RunResult info = Run({"info", Out("cat.lmr"), "--json"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const QJsonObject reopened = QJsonDocument::fromJson(QByteArray::fromStdString(info.out)).object();
    EXPECT_EQ(reopened["tool"], summary["tool"]);
    EXPECT_EQ(reopened["lines"], summary["lines"]);
    EXPECT_EQ(reopened["machining_time_seconds"], summary["machining_time_seconds"]);

    const RunResult post = Run({"post", Out("cat.lmr"), "--post", "LinuxCNC (mm)", "-o", Out("again.ngc")});
    ASSERT_EQ(post.exitCode, 0) << post.err;
    std::ifstream first(Out("cat.ngc").toStdString());
    std::ifstream second(Out("again.ngc").toStdString());
    std::stringstream a, b;
    a << first.rdbuf();
    b << second.rdbuf();
    EXPECT_EQ(a.str(), b.str());

    const RunResult render = Run({"render", Out("cat.lmr"), "-o", Out("plan.jpg"), "--view", "plan", "--preview-size", "300x200"});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    EXPECT_EQ(QImage(Out("plan.jpg")).size(), QSize(300, 200));
}

TEST_F(CliTest, InchJobsStayInsideTheirMaterial)
{
    const RunResult run = Run({"carve", Picture("astronaut.png"), "-o", Out("a.nc"), "--post", "GRBL (inch)",
                               "--units", "inch", "--dpi", "100", "--thickness", "0.75", "--vbit", "60:0.25",
                               "--depth", "0.1", "--cross-hatch", "--origin", "centre", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonObject summary = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    EXPECT_EQ(summary["job"]["units"].toString(), "inch");
    EXPECT_NEAR(summary["job"]["width"].toDouble(), 5.12, 1e-9);
    const Extent extent = GCodeExtent(Out("a.nc"));
    EXPECT_GE(extent.minX, -2.56 - 1e-4);
    EXPECT_LE(extent.maxX, 2.56 + 1e-4);
    EXPECT_GE(extent.minY, -2.56 - 1e-4);
    EXPECT_LE(extent.maxY, 2.56 + 1e-4);
    EXPECT_GE(extent.minZ, -0.1 - 1e-4);
}

TEST_F(CliTest, TransparentBackgroundIsNotCarved)
{
    // The horse is black on white: with white transparent, only the horse is cut.
    const RunResult run = Run({"carve", Picture("horse.png"), "-o", Out("h.ngc"), "--post", "LinuxCNC (mm)",
                               "--units", "mm", "--width", "100", "--thickness", "10", "--vbit", "60:6", "--depth", "1",
                               "--transparent", "ffffff,20", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Extent extent = GCodeExtent(Out("h.ngc"));
    const Extent full = [&] {
        EXPECT_EQ(Run({"carve", Picture("horse.png"), "-o", Out("full.ngc"), "--post", "LinuxCNC (mm)", "--units", "mm",
                       "--width", "100", "--thickness", "10", "--vbit", "60:6", "--depth", "1"})
                      .exitCode,
                  0);
        return GCodeExtent(Out("full.ngc"));
    }();
    EXPECT_LT(extent.moves, full.moves);
}

TEST_F(CliTest, FailuresExitWithTheirStatus)
{
    const struct {
        QStringList arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"carve", Picture("truncated.jpg"), "-o", Out("x.nc"), "--vbit", "60:6"}, 1, "cannot read the picture"},
        {{"carve", Picture("page.png"), "-o", Out("x.nc"), "--units", "mm", "--vbit", "60:6", "--depth", "9"}, 1,
         "depth"},
        {{"carve", Picture("page.png"), "-o", Out("x.nc"), "--post", "No such post", "--vbit", "60:6"}, 1,
         "no post-processor"},
        {{"carve", Picture("page.png"), "-o", Out("no/such/folder/x.nc"), "--vbit", "60:6", "--post", "GRBL (mm)"}, 1,
         "cannot write"},
        {{"carve", Picture("page.png"), "-o", Out("x.nc"), "--vbit", "200:6"}, 2, "--vbit"},
        {{"carve", Picture("page.png"), "-o", Out("x.nc"), "--preview-size", "big"}, 2, "--preview-size"},
        {{"carve", Picture("page.png"), "-o", Out("x.nc"), "--width", "10", "--dpi", "20"}, 2, "excludes"},
        {{"carve", Picture("page.png"), "-o", Out("x.nc"), "--width", "nan", "--vbit", "60:6"}, 2, "--width"},
        {{"carve", Picture("page.png"), "-o", Picture("page.png"), "--vbit", "60:6"}, 2, "would be written over"},
        {{"carve", Picture("page.png"), "-o", Out("x.nc"), "--project", Out("./x.nc"), "--vbit", "60:6"}, 2,
         "give each output a file of its own"},
        {{"carve", Picture("page.png"), "-o", Out("x.nc"), "--thickness", "inf", "--vbit", "60:6"}, 2, "--thickness"},
        {{"carve", Picture("page.png"), "-o", Out("x.nc"), "--clearance", "1e999", "--vbit", "60:6"}, 2, "--clearance"},
        {{"carve"}, 2, "required"},
        {{"--no-such-option"}, 2, ""},
        {{"info", Picture("page.png")}, 1, "cannot read the project"},
        {{"carve", Picture("page.png"), "-o", Out("x.nc"), "--vbit", "60:6", "--brightness", "150"}, 2,
         "--brightness must lie between -100.0 and 100.0 %"},
        {{"carve", Picture("page.png"), "-o", Out("x.nc"), "--vbit", "60:6", "--gamma", "0.1"}, 2,
         "--gamma must lie between 0.2 and 5.0"},
        {{"carve", Picture("page.png"), "-o", Out("x.nc"), "--vbit", "60:6", "--turn", "45"}, 2, "--turn"},
        {{"carve", Picture("page.png"), "-o", Out("x.nc"), "--vbit", "60:6", "--flip", "d"}, 2, "--flip"},
        {{"carve", Picture("page.png"), "-o", Out("x.nc"), "--vbit", "60:6", "--crop", "1,2,3"}, 2,
         "--crop takes X,Y,WIDTH,HEIGHT"},
        {{"carve", Picture("page.png"), "-o", Out("x.nc"), "--vbit", "60:6", "--crop", "300,0,100,100"}, 1,
         "crop (100 x 100 pixels at 300, 0) must lie within the picture of 384 x 191 pixels"},
    };
    for (const auto& c : cases) {
        const RunResult run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString() << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST_F(CliTest, RefusedCarvingValuesArePrintedAsTheirHeadingAndLines)
{
    // The window shows these messages with a coloured heading over a rule; the terminal gets plain lines.
    const struct {
        QStringList arguments;
        const char* err;
    } cases[] = {
        {{"--vbit", "60:6", "--depth", "9"},
         "lumora-cli: cutting Parameters are invalid ...\n"
         "Carving Max. Depth (9.0 mm) is greater than the tool maximum cutting depth\n"
         "Maximum pass depth for tool is 5.195 mm\n"},
        {{"--vbit", "90:12", "--depth", "3", "--thickness", "2"},
         "lumora-cli: ERROR - Tool will cut through material\n"
         "The current Carving Max. Depth exceeds the material thickness.\n"
         "  Material thickness = 2.0 mm\n"
         "  Carving Max. Depth = 3.0 mm\n"},
    };
    for (const auto& c : cases) {
        const RunResult run = Run(QStringList{"carve", Picture("page.png"), "-o", Out("x.nc"), "--units", "mm"} + c.arguments);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.err, c.err);
    }
}

TEST_F(CliTest, ErrorsNameFilesAsTheyAreSpelled)
{
    // Angle brackets in a file name are text, not markup to drop.
    const QString damaged = Out("scan <2>.jpg");
    ASSERT_TRUE(QFile::copy(Picture("truncated.jpg"), damaged));
    const RunResult run = Run({"carve", damaged, "-o", Out("x.nc"), "--vbit", "60:6"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("scan <2>.jpg"), std::string::npos) << run.err;
}

TEST_F(CliTest, ListsPostProcessorsAndTools)
{
    const RunResult posts = Run({"posts", "--json"});
    ASSERT_EQ(posts.exitCode, 0) << posts.err;
    const QJsonArray postList = QJsonDocument::fromJson(QByteArray::fromStdString(posts.out)).array();
    QStringList names;
    for (const QJsonValue& entry : postList) {
        names << entry["name"].toString();
        EXPECT_TRUE(QFile::exists(entry["path"].toString()));
    }
    for (const char* name : {"LinuxCNC (mm)", "LinuxCNC (inch)", "GRBL (mm)", "GRBL (inch)", "Mach3 (mm)", "Mach3 (inch)"})
        EXPECT_TRUE(names.contains(name)) << name;

    const RunResult tools = Run({"tools", "--json"});
    ASSERT_EQ(tools.exitCode, 0) << tools.err;
    const QJsonArray toolList = QJsonDocument::fromJson(QByteArray::fromStdString(tools.out)).array();
    ASSERT_FALSE(toolList.isEmpty());
    bool hasSixtyDegreeVBit = false;
    for (const QJsonValue& tool : toolList)
        hasSixtyDegreeVBit |= tool["kind"].toString() == "v-bit" && tool["angle"].toDouble() == 60.0;
    EXPECT_TRUE(hasSixtyDegreeVBit);

    // A tool of the database carves by name, whatever its case.
    const QString name = toolList[0]["name"].toString().toUpper();
    const RunResult carve = Run({"carve", Picture("page.png"), "-o", Out("t.nc"), "--tool", name, "--post", "GRBL (mm)",
                                 "--units", "mm", "--width", "80", "--thickness", "10", "--depth", "0.3"});
    EXPECT_EQ(carve.exitCode, 0) << carve.err;
}


QJsonObject JsonOf(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

std::string FileText(const QString& path)
{
    std::ifstream file(path.toStdString(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(CliTest, UnstatedThicknessAndDialectFollowTheJobAndAreSaid)
{
    const struct {
        const char* units;
        double thickness;
        const char* post;
        const char* unitsCode;
    } cases[] = {
        {"mm", 19.0, "GRBL (mm)", "G21"},
        {"inch", 0.75, "GRBL (inch)", "G20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        const double depth = c.thickness / 20;
        const RunResult run = Run({"carve", Picture("page.png"), "-o", Out("d.nc"), "--units", c.units, "--vbit",
                                   c.thickness == 19.0 ? "60:6" : "60:0.25", "--depth", QString::number(depth),
                                   "--z-zero", "surface", "--json"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const QJsonObject summary = JsonOf(run.out);
        EXPECT_DOUBLE_EQ(summary["job"]["thickness"].toDouble(), c.thickness);
        EXPECT_EQ(summary["post"].toString(), c.post);
        ASSERT_EQ(summary["assumed"].toArray().size(), 1);
        EXPECT_TRUE(summary["assumed"][0].toString().startsWith(QString("thickness ") + QString::number(c.thickness)))
            << summary["assumed"][0].toString().toStdString();
        EXPECT_NE(FileText(Out("d.nc")).find(std::string("G17 ") + c.unitsCode), std::string::npos);
        EXPECT_GE(GCodeExtent(Out("d.nc")).minZ, -depth - 1e-3);
    }

    // With Z zero on the bed an unknown thickness would put every Z in the wrong place.
    const RunResult bed = Run({"carve", Picture("page.png"), "-o", Out("b.nc"), "--units", "mm", "--vbit", "60:6",
                               "--z-zero", "bed"});
    EXPECT_EQ(bed.exitCode, 2);
    EXPECT_NE(bed.err.find("--thickness"), std::string::npos) << bed.err;
    EXPECT_FALSE(QFile::exists(Out("b.nc")));
}

TEST_F(CliTest, StoredMaterialAndDialectAreTheUsersOwn)
{
    Store("NewFileMaterialBlock/InMM", 1);
    Store("NewFileMaterialBlock/MinZ", "0.0000000000");
    Store("NewFileMaterialBlock/MaxZ", "12.0000000000");
    Store("NewFileMaterialBlock/ZOriginOnSurface", 0);
    Store("Toolpaths/DefaultPP_Index", 3);
    const RunResult run = Run({"carve", Picture("page.png"), "-o", Out("s.ngc"), "--vbit", "60:6", "--depth", "0.5",
                               "--clearance", "4", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonObject summary = JsonOf(run.out);
    EXPECT_EQ(summary["job"]["units"].toString(), "mm");
    EXPECT_DOUBLE_EQ(summary["job"]["thickness"].toDouble(), 12.0);
    EXPECT_EQ(summary["job"]["z_zero"].toString(), "bed");
    EXPECT_TRUE(summary["assumed"].toArray().isEmpty());
    EXPECT_EQ(summary["post"].toString(), "LinuxCNC (mm)");
    // Z zero on the bed: the surface is at 12 mm, the clearance 4 mm above it.
    const Extent extent = GCodeExtent(Out("s.ngc"));
    EXPECT_NEAR(extent.maxZ, 16.0, 1e-3);
    EXPECT_GE(extent.minZ, 11.5 - 1e-3);
}

TEST_F(CliTest, ToolValuesOfTheCommandLineReachTheMachine)
{
    const struct {
        QStringList arguments;
        const char* toolLine;
        const char* spindleLine;
    } cases[] = {
        // The new V-bit's 50 mm/sec, written per minute.
        {{"--vbit", "60:6"}, "(Tool 1, spindle 12000 rpm, feed 3000.0 mm/min)", "S12000 M3"},
        {{"--vbit", "60:6", "--feed", "1200", "--plunge", "300", "--rate-units", "mm/min", "--spindle", "18000",
          "--tool-number", "3"},
         "(Tool 3, spindle 18000 rpm, feed 1200.0 mm/min)", "S18000 M3"},
        // Other units keep the tool's speeds unless rates are given.
        {{"--vbit", "60:6", "--rate-units", "m/min"}, "feed 3000.0 mm/min)", "T1 M6"},
        {{"--vbit", "60:6", "--feed", "2", "--rate-units", "inches/sec"}, "feed 3048.0 mm/min)", "T1 M6"},
        // A database tool's values give way for this run.
        {{"--tool", "V-Bit (60 deg 6 mm)", "--feed", "40", "--tool-number", "7"}, "(Tool 7, spindle", "T7 M6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const RunResult run = Run(QStringList{"carve", Picture("page.png"), "-o", Out("t.ngc"), "--post", "LinuxCNC (mm)",
                                              "--units", "mm", "--thickness", "10", "--depth", "0.5", "--json"}
                                  + c.arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string gcode = FileText(Out("t.ngc"));
        EXPECT_NE(gcode.find(c.toolLine), std::string::npos) << gcode.substr(0, 400);
        EXPECT_NE(gcode.find(c.spindleLine), std::string::npos) << gcode.substr(0, 400);
    }

    const RunResult run = Run({"carve", Picture("page.png"), "-o", Out("t.ngc"), "--units", "mm", "--thickness", "10",
                               "--depth", "0.5", "--vbit", "60:6", "--feed", "20", "--spindle", "16000", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonObject values = JsonOf(run.out)["tool_values"].toObject();
    EXPECT_DOUBLE_EQ(values["feed_rate"].toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(values["plunge_rate"].toDouble(), 25.0);
    EXPECT_EQ(values["rate_units"].toString(), "mm/sec");
    EXPECT_EQ(values["spindle_speed"].toInt(), 16000);
    EXPECT_EQ(values["number"].toInt(), 1);

    const RunResult badUnits = Run({"carve", Picture("page.png"), "-o", Out("u.ngc"), "--vbit", "60:6", "--rate-units", "mph"});
    EXPECT_EQ(badUnits.exitCode, 2);
    EXPECT_NE(badUnits.err.find("--rate-units"), std::string::npos) << badUnits.err;

    // Values no machine takes, and names that would break a line of the program, are refused before any work.
    const struct {
        QStringList arguments;
        const char* words;
    } refused[] = {
        {{"--vbit", "60:6", "--feed", "1e-300"}, "Feed rate must lie between 0.0167 and 1666.6666 mm/sec"},
        {{"--vbit", "60:6", "--plunge", "2", "--rate-units", "m/min", "--feed", "200"},
         "Feed rate must lie between 0.001 and 100.0 m/min"},
        {{"--tool", "V-Bit\r\nJZ,-40"}, "no line breaks"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const RunResult run = Run(QStringList{"carve", Picture("page.png"), "-o", Out("r.ngc"), "--units", "mm"} + c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
        EXPECT_FALSE(QFile::exists(Out("r.ngc")));
    }
}

TEST_F(CliTest, SwitchesTurnStoredSettingsEitherWay)
{
    Store("Defaults/CrossHatch", 1);
    Store("Preview/HighRes{review", 0);
    const struct {
        QStringList arguments;
        bool crossHatch;
        bool highRes;
    } cases[] = {
        {{}, true, false},
        {{"--no-cross-hatch", "--high-res-preview"}, false, true},
        {{"--cross-hatch", "--no-high-res-preview", "--invert"}, true, false},
    };
    int linesWithout = 0;
    int linesWith = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const RunResult run = Run(QStringList{"carve", Picture("page.png"), "-o", Out("x.nc"), "--units", "mm",
                                              "--thickness", "10", "--vbit", "60:6", "--depth", "0.5", "--json"}
                                  + c.arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const QJsonObject summary = JsonOf(run.out);
        EXPECT_EQ(summary["cross_hatch"].toBool(), c.crossHatch);
        EXPECT_EQ(summary["high_res_preview"].toBool(), c.highRes);
        EXPECT_EQ(summary["invert"].toBool(), c.arguments.contains("--invert"));
        (c.crossHatch ? linesWith : linesWithout) = summary["lines"].toInt();
    }
    EXPECT_EQ(linesWith, 2 * linesWithout);

    const RunResult both = Run({"carve", Picture("page.png"), "-o", Out("x.nc"), "--invert", "--no-invert"});
    EXPECT_EQ(both.exitCode, 2);
}

TEST_F(CliTest, MaterialsGoByTheNamesPeopleSee)
{
    const RunResult list = Run({"materials", "--json"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const QJsonArray materials = QJsonDocument::fromJson(QByteArray::fromStdString(list.out)).array();
    QStringList names;
    for (const QJsonValue& material : materials) {
        names << material["name"].toString();
        if (material["name"].toString() == "Walnut") {
            EXPECT_EQ(material["group"].toString(), "Wood");
        }
    }
    EXPECT_EQ(names.value(0), "fill");
    EXPECT_TRUE(names.contains("Walnut"));
    EXPECT_TRUE(names.contains("Black Acrylic"));
    EXPECT_FALSE(names.contains("Wood")) << "a heading is no material";

    for (const char* name : {"Walnut", "  black acrylic ", "FILL"}) {
        SCOPED_TRACE(name);
        const RunResult run = Run({"carve", Picture("page.png"), "-o", Out("m.nc"), "--units", "mm", "--thickness", "10",
                                   "--vbit", "60:6", "--depth", "0.5", "--preview", Out("m.png"), "--preview-size",
                                   "120x80", "--material", name});
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }

    // A name that is not there is refused before anything is written.
    const RunResult unknown = Run({"carve", Picture("page.png"), "-o", Out("teak.nc"), "--units", "mm", "--thickness",
                                   "10", "--vbit", "60:6", "--preview", Out("teak.png"), "--material", "Teak"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("lumora-cli materials"), std::string::npos) << unknown.err;
    EXPECT_FALSE(QFile::exists(Out("teak.nc")));
}

TEST_F(CliTest, RenderShowsWhatTheCarvePreviewShowed)
{
    for (const char* view : {"iso", "plan"}) {
        SCOPED_TRACE(view);
        const RunResult carve = Run({"carve", Picture("horse.png"), "-o", Out("r.nc"), "--units", "mm", "--width", "80",
                                     "--thickness", "10", "--vbit", "60:6", "--depth", "1", "--project", Out("r.lmr"),
                                     "--preview", Out("carved.png"), "--preview-size", "320x200", "--view", view,
                                     "--material", "Oak"});
        ASSERT_EQ(carve.exitCode, 0) << carve.err;
        const RunResult render = Run({"render", Out("r.lmr"), "-o", Out("rendered.png"), "--preview-size", "320x200",
                                      "--view", view, "--material", "oak"});
        ASSERT_EQ(render.exitCode, 0) << render.err;
        const QImage carved = QImage(Out("carved.png")).convertToFormat(QImage::Format_RGB32);
        const QImage rendered = QImage(Out("rendered.png")).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(carved.size(), rendered.size());
        double difference = 0.0;
        for (int y = 0; y < carved.height(); ++y)
            for (int x = 0; x < carved.width(); ++x) {
                const QRgb a = carved.pixel(x, y);
                const QRgb b = rendered.pixel(x, y);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        EXPECT_LT(difference / (3.0 * carved.width() * carved.height()), 0.5);
    }
}

TEST_F(CliTest, GCodeGoesToStandardOutputAlone)
{
    const QStringList job{"--post", "Mach3 (mm)", "--units", "mm", "--thickness", "10", "--vbit", "60:6", "--depth", "0.5"};
    const RunResult toFile = Run(QStringList{"carve", Picture("page.png"), "-o", Out("file.tap"), "--project", Out("o.lmr")} + job);
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json);
        QStringList arguments = QStringList{"carve", Picture("page.png"), "-o", "-"} + job;
        if (json)
            arguments << "--json";
        const RunResult run = Run(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, FileText(Out("file.tap")));
        EXPECT_FALSE(QFile::exists("-"));
        if (json) {
            EXPECT_EQ(JsonOf(run.err)["post"].toString(), "Mach3 (mm)") << run.err;
        } else {
            EXPECT_NE(run.err.find("Post:    Mach3 (mm)"), std::string::npos) << run.err;
        }
    }
    const RunResult post = Run({"post", Out("o.lmr"), "--post", "Mach3 (mm)", "-o", "-"});
    ASSERT_EQ(post.exitCode, 0) << post.err;
    EXPECT_EQ(post.out, FileText(Out("file.tap")));
}

TEST_F(CliTest, TimeAndNumbersReadAsATerminalUserExpects)
{
    Store("ToolpathSummaryForm/RapidRate", "80.0000000000");
    Store("ToolpathSummaryForm/RapidUnits", 1);
    Store("ToolpathSummaryForm/ScaleFactor", "1.5000000000");
    const RunResult run = Run({"carve", Picture("page.png"), "-o", Out("n.nc"), "--units", "inch", "--width", "5.3",
                               "--thickness", "0.75", "--vbit", "60:0.25", "--depth", "0.03", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonObject summary = JsonOf(run.out);
    const QString time = summary["machining_time"].toString();
    EXPECT_TRUE(QRegularExpression("^(\\d+ h )?\\d+ min at rapid 80 mm/min, cutting time x1.5$").match(time).hasMatch())
        << time.toStdString();
    const int seconds = summary["machining_time_seconds"].toInt();
    const int minutes = (seconds + 59) / 60;
    EXPECT_TRUE(time.startsWith(minutes >= 60 ? QString("%1 h").arg(minutes / 60) : QString("%1 min").arg(minutes)))
        << time.toStdString() << " for " << seconds << " s";
    EXPECT_EQ(summary["time_estimate"]["scale_factor"].toDouble(), 1.5);
    EXPECT_EQ(summary["time_estimate"]["rapid_units"].toString(), "mm/min");
    // Inch jobs carry four decimals: 5.3 x 191 / 384 is 2.63619...
    EXPECT_DOUBLE_EQ(summary["job"]["height"].toDouble(), 2.6362);
    for (const char* key : {"line_distance", "depth", "clearance"}) {
        const double value = summary[key].toDouble();
        EXPECT_DOUBLE_EQ(value, std::round(value * 1e4) / 1e4) << key;
    }

    const RunResult text = Run({"carve", Picture("page.png"), "-o", Out("t.nc"), "--units", "mm", "--vbit", "60:6",
                                "--depth", "0.5"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out.find("based on"), std::string::npos) << text.out;
    for (const char* line : {"Time:    ", "Post:    GRBL (mm)", "Assumed: thickness 19 mm", "spindle 12000 rpm"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
}

TEST_F(CliTest, EveryDialectHeadsItsProgramWithTheJob)
{
    const RunResult carve = Run({"carve", Picture("page.png"), "-o", Out("h.nc"), "--units", "mm", "--width", "60",
                                 "--thickness", "12", "--vbit", "60:6", "--depth", "0.5", "--clearance", "3",
                                 "--tool-number", "4", "--project", Out("h.lmr"), "--json"});
    ASSERT_EQ(carve.exitCode, 0) << carve.err;
    const QJsonObject job = JsonOf(carve.out)["job"].toObject();
    const double height = job["height"].toDouble();

    const RunResult posts = Run({"posts", "--json"});
    ASSERT_EQ(posts.exitCode, 0) << posts.err;
    for (const QJsonValue& post : QJsonDocument::fromJson(QByteArray::fromStdString(posts.out)).array()) {
        const QString name = post["name"].toString();
        SCOPED_TRACE(name.toStdString());
        const RunResult run = Run({"post", Out("h.lmr"), "--post", name, "-o", Out("h.out")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const double scale = post["units"].toString() == "mm" ? 1.0 : 1.0 / 25.4;
        const int decimals = post["units"].toString() == "mm" ? 3 : 4;
        const auto number = [&](double value) { return QString::number(value * scale, 'f', decimals); };

        // The comments come first; each is whole in its dialect.
        const bool quoteComments = name.startsWith("ShopBot");
        QStringList comments;
        for (const QString& line : QString::fromStdString(FileText(Out("h.out"))).split(QRegularExpression("\r?\n"))) {
            const bool comment = quoteComments ? line.startsWith('\'') : line.startsWith('(');
            if (!comment)
                break;
            if (!quoteComments) {
                EXPECT_TRUE(line.endsWith(')')) << line.toStdString();
                EXPECT_EQ(line.count('('), 1) << line.toStdString();
                EXPECT_EQ(line.count(')'), 1) << line.toStdString();
            }
            comments << line;
        }
        const QString header = comments.join('\n');
        for (const QString& expected : {"X " + number(0) + " to " + number(60), "Y " + number(0) + " to ",
                                        "Z " + number(-12) + " to " + number(0), "size " + number(60) + " x ",
                                        " x " + number(12), "Safe Z " + number(3), "home X " + number(0) + " Y " + number(0)})
            EXPECT_TRUE(header.contains(expected)) << expected.toStdString() << "\n" << header.toStdString();
        const QRegularExpressionMatch top = QRegularExpression("Y [-.0-9]+ to ([-.0-9]+)").match(header);
        ASSERT_TRUE(top.hasMatch()) << header.toStdString();
        EXPECT_NEAR(top.captured(1).toDouble(), height * scale, 1e-3);
        EXPECT_TRUE(QRegularExpression("Tool (number )?4,").match(header).hasMatch()) << header.toStdString();
        // Every rate the header announces is one the program's moves use.
        const QString program = QString::fromStdString(FileText(Out("h.out")));
        for (const QRegularExpressionMatch& rate : QRegularExpression("(feed|plunge) ([0-9.]+)").globalMatch(header))
            EXPECT_TRUE(program.contains(QRegularExpression("^F" + QRegularExpression::escape(rate.captured(2)) + "\\r?$",
                                                            QRegularExpression::MultilineOption)))
                << rate.captured(0).toStdString();
    }
}

TEST_F(CliTest, HelpGivesEachValueItsUnitAndDefault)
{
    const RunResult help = Run({"carve", "--help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    const struct {
        const char* option;
        const char* text;
    } cases[] = {
        {"--thickness", "job units [default: the stored material's, else 19 mm / 0.75 inch]"},
        {"--depth", "[default: stored, else 0.35 mm / 0.015 inch]"},
        {"--feed", "rate units [default: the tool's]"},
        {"--spindle", "rpm"},
        {"--spacing", "per cent"},
        {"--post", "the first in the job's units"},
        {"--no-cross-hatch", ""},
        {"--high-res-preview", "[default: stored, else on]"},
    };
    const QString text = QString::fromStdString(help.out).simplified();
    for (const auto& c : cases) {
        const qsizetype at = text.indexOf(QString(c.option) + " ");
        ASSERT_GE(at, 0) << c.option;
        EXPECT_TRUE(text.indexOf(c.text, at) >= 0 && text.indexOf(c.text, at) < at + 300) << c.option;
    }
}

} // namespace

TEST_F(CliTest, PictureAdjustmentsReachTheReliefAndTheReport)
{
    const QStringList job = {"--post", "LinuxCNC (mm)", "--units", "mm", "--dpi", "100", "--thickness", "10",
                             "--vbit", "60:6", "--depth", "1", "--json"};
    const QStringList geometry = {"--crop", "40,20,200,100", "--turn", "90", "--flip", "h"};
    const QStringList tones = {"--brightness", "-20", "--gamma", "1.5", "--auto-levels"};
    const RunResult run = Run(QStringList{"carve", Picture("chelsea.png"), "-o", Out("all.ngc"), "--project",
                                          Out("all.lmr")} + job + geometry + tones);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonObject summary = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    const QJsonObject expected{
        {"crop", QJsonObject{{"x", 40}, {"y", 20}, {"width", 200}, {"height", 100}}},
        {"turn", 90}, {"flip_horizontal", true}, {"flip_vertical", false}, {"brightness", -20}, {"gamma", 1.5},
        {"auto_levels", true}, {"width", 100}, {"height", 200}};
    EXPECT_EQ(summary["adjustments"].toObject(), expected);
    // The job is the adjusted picture's size at 100 dpi.
    EXPECT_DOUBLE_EQ(summary["job"].toObject()["width"].toDouble(), 25.4);
    EXPECT_DOUBLE_EQ(summary["job"].toObject()["height"].toDouble(), 50.8);
    const RunResult info = Run({"info", Out("all.lmr"), "--json"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(info.out)).object()["adjustments"].toObject(), expected);

    // The tones change the carving; neutral ones change nothing.
    ASSERT_EQ(Run(QStringList{"carve", Picture("chelsea.png"), "-o", Out("geometry.ngc")} + job + geometry).exitCode, 0);
    ASSERT_EQ(Run(QStringList{"carve", Picture("chelsea.png"), "-o", Out("neutral.ngc"), "--brightness", "0", "--gamma",
                              "1"} + job + geometry)
                  .exitCode,
              0);
    // The lines that move the tool, without the comments that name the file.
    const auto moves = [this](const char* name) {
        std::ifstream file(Out(name).toStdString());
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(file, line)) {
            line = line.substr(0, line.find('('));
            if (line.find_first_of("XYZ") != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    };
    EXPECT_FALSE(moves("geometry.ngc").empty());
    EXPECT_EQ(moves("neutral.ngc"), moves("geometry.ngc"));
    EXPECT_NE(moves("all.ngc"), moves("geometry.ngc"));

    // Without adjustments the report says so.
    const RunResult plain = Run(QStringList{"carve", Picture("chelsea.png"), "-o", Out("plain.ngc")} + job);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const QJsonObject none = QJsonDocument::fromJson(QByteArray::fromStdString(plain.out)).object()["adjustments"].toObject();
    EXPECT_TRUE(none["crop"].isNull());
    EXPECT_EQ(none["turn"].toInt(), 0);
    EXPECT_EQ(none["width"].toInt(), 451);
}
