// Feeds arbitrary bytes to the archive reader: it must fail with utArchiveError, never crash,
// hang or allocate without bound.
#include "geometry/RegisterGeometryClasses.hpp"
#include "geometry/vdCurveInterpolator.hpp"
#include "geometry/vdContourGroup.hpp"
#include "geometry/vdPackedPath.hpp"
#include "geometry/veEntityGroup.hpp"
#include "util/RegisterUtilClasses.hpp"
#include "util/utArchive.hpp"
#include "util/utParameterList.hpp"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// A persistent class whose data is a text, a count of child objects and the children: it drives
// the reader through texts, class and object numbering and nested tags.
class FuzzNode : public utPersistent {
    UT_DECLARE_PERSISTENT(FuzzNode)
public:
    void Serialize(utArchive& archive) override
    {
        m_name = archive.ReadText();
        const std::int32_t count = archive.ReadInt32();
        // Nesting is bounded by the classes themselves in real files.
        if (count < 0 || depth >= 64)
            throw utArchiveError("FuzzNode::Serialize - bad count");
        archive.RequireRemaining(static_cast<std::uint64_t>(count), 2);
        ++depth;
        struct LeaveLevel {
            ~LeaveLevel() { --depth; }
        } leave;
        for (std::int32_t i = 0; i < count; ++i)
            m_children.push_back(archive.ReadObject<FuzzNode>());
    }

private:
    static inline int depth = 0;
    std::string m_name;
    std::vector<std::unique_ptr<FuzzNode>> m_children;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        utClassRegistry::Instance().Register<FuzzNode>();
        RegisterUtilClasses();
        RegisterGeometryClasses();
    });

    utArchive archive(std::vector<std::uint8_t>(data, data + size));
    try {
        while (archive.Remaining() > 0) {
            switch (archive.ReadByte() % 10) {
            case 0: archive.ReadText(); break;
            case 1: archive.ReadObject<FuzzNode>(); break;
            case 2: archive.ReadDouble(); break;
            // The stored classes of geometry and util; contours are walked as their users walk them.
            case 3: {
                const auto group = archive.ReadObject<vdContourGroup>();
                std::vector<utPoint2D> points;
                for (std::size_t i = 0; group && i < group->ContourCount(); ++i)
                    group->ContourAt(i).PointList(points, 0.01);
                break;
            }
            case 4: archive.ReadObject<veEntityGroup>(); break;
            case 5: {
                const auto table = archive.ReadObject<vdCurveInterpolator>();
                if (table)
                    table->ValueAt(table->Extent() / 2);
                break;
            }
            case 6: archive.ReadObject<utParameterList>(); break;
            case 7: {
                const auto path = vdPackedPath::Read(archive);
                std::vector<utPoint2D> points;
                if (path)
                    path->PointList(points, 0.01);
                break;
            }
            default: archive.ReadWord(); break;
            }
        }
    } catch (const utArchiveError&) {
    }
    return 0;
}
