// Runs lumora-cli as a user would, on real photographs, and checks what it writes.
#include "CliFixture.hpp"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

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
    EXPECT_NEAR(summary["job"]["height"].toDouble(), 150.0 * 300 / 451, 1e-9);
    EXPECT_DOUBLE_EQ(summary["job"]["thickness"].toDouble(), 18.0);
    EXPECT_EQ(summary["tool"].toString(), "V-Bit (90 deg 6 mm)");
    EXPECT_DOUBLE_EQ(summary["depth"].toDouble(), 1.5);
    // A 90 degree V-bit 1.5 mm deep cuts 3 mm wide; 100 % spacing puts the lines 3 mm apart.
    EXPECT_NEAR(summary["spacing"].toDouble(), 3.0, 1e-6);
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
    };
    for (const auto& c : cases) {
        const RunResult run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString() << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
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

} // namespace
