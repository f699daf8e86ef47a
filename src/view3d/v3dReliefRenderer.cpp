/*
 * Ray-casts a relief item into a view's pixel buffer. The public constructor runs Prepare before
 * any member is set, so the item has chosen its texture (which can set the relief's material
 * colour) and the relief's box has been reset before the box, floor and lights are read. After
 * that the renderer only reads the view, item and relief. Render splits the clipped rectangle into
 * rows cast in parallel and colours each pixel with Shade. Shade clips a long ray to the box,
 * treats a ray entering through the bottom face on its own, and otherwise marches the height grid.
 */
#include "view3d/v3dReliefRenderer.hpp"

#include "relief/rlfRelief.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dPixelBuffer.hpp"
#include "view3d/v3dPreviewSettings.hpp"
#include "view3d/v3dReliefItem.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>

namespace {

// Half the length of a pixel's ray, in multiples of its distance from the eye to the view plane.
constexpr double kRayReach = 10000.0;
// A ray entering the box this close to its bottom face enters through the bottom.
constexpr double kBottomTolerance = 0.001;
// Cells cut to within this part of the block's thickness from its bottom have gone through.
constexpr double kCutThroughFraction = 0.999;
// Cells lower than this below the top count as carved.
constexpr double kCarvedDepth = 0.001;
// The floor of a relief that is not a block: lower than any height.
constexpr float kNoFloor = -999999.9f;
// Shade returns 0x00RRGGBB; Render ORs this in so every pixel it writes is opaque.
constexpr std::uint32_t kOpaque = 0xFF000000;
// Stride in rows and columns while the view draws roughly; each cast pixel then fills a 2 x 2
// block.
constexpr int kDragStep = 2;

// Per channel trunc(c2 * (1 - t) + c1 * t), capped at 255.
std::uint32_t Blend(std::uint32_t c1, std::uint32_t c2, double t)
{
    // t = 1 gives c1 and t = 0 gives c2, and the top byte is dropped. Example: Blend(0xFF0000,
    // 0x0000FF, 0.25) gives red 255 * 0.25 = 63.75 -> 63 and blue 255 * 0.75 = 191.25 -> 191, so
    // 0x3F00BF.
    const auto channel = [&](int shift) {
        const double value = ((c2 >> shift) & 0xFF) * (1.0 - t) + ((c1 >> shift) & 0xFF) * t;
        return static_cast<std::uint32_t>(std::min(value, 255.0)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

} // namespace

// The texture is chosen here, before the constructor reads MaterialColour for the surface light.
// The light stands over the box's (minX, maxY) corner at a z equal to the largest extent: a 100 x
// 50 x 10 box puts it at z = 100. With lightFollowsViewer it is mapped by ModelToView. toLight is
// the unit direction from the box centre to that point.
v3dReliefRenderer::Setup v3dReliefRenderer::Prepare(const v3dGraphicsView& view, v3dReliefItem& item)
{
    v3dPreviewSettings& settings = view.PreviewSettings();
    item.ChooseTexture(settings.CurrentTexturePath(), settings.InlayRgb());

    rlfRelief& relief = item.Relief();
    relief.ResetBoundingBox();
    const utBox3D box = relief.BoundingBox();
    const double reach = std::max({box.Width(), box.Height(), box.Thickness()});
    utVector3D lightPoint{box.minX, box.maxY, reach};
    if (settings.lightFollowsViewer)
        lightPoint = view.ModelToView(lightPoint);
    const utVector3D centre{(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2, (box.minZ + box.maxZ) / 2};
    utVector3D toLight = lightPoint - centre;
    toLight.Normalize();
    return {box, toLight};
}

// Delegating lets Prepare run, with its side effects on the item, before the members that depend
// on the box are initialised.
v3dReliefRenderer::v3dReliefRenderer(const v3dGraphicsView& view, v3dReliefItem& item)
    : v3dReliefRenderer(view, item, Prepare(view, item))
{
}

// m_floor: with Top 5 and Thickness 20 the floor is 5 - 0.999 * 20 = -14.98, and hits at or below
// it count as cut through. Both lights face back along the view direction.
v3dReliefRenderer::v3dReliefRenderer(const v3dGraphicsView& view, const v3dReliefItem& item, const Setup& setup)
    : m_view(view)
    , m_item(item)
    , m_relief(item.Relief())
    , m_eye(view.EyePoint())
    , m_clipBox(setup.box)
    , m_boxBottom(setup.box.minZ)
    , m_floor(m_relief.Thickness() > 0.0f
                  ? static_cast<float>(m_relief.Top() - kCutThroughFraction * m_relief.Thickness())
                  : kNoFloor)
    , m_surfaceTop(m_relief.Top() - kCarvedDepth)
    , m_tinted(m_relief.Tint() > 0.0)
    , m_useInlay(view.PreviewSettings().useInlayColour)
    , m_step(view.DrawsRoughly() ? kDragStep : 1)
    , m_surfaceLight(v3dLight::kSurface, m_relief.MaterialColour(), setup.toLight, -view.ViewDirection())
    , m_inlayLight(v3dLight::kInlay, view.PreviewSettings().InlayRgb(), setup.toLight, -view.ViewDirection())
{
    // Rays start above the material's surface even where the relief lies lower.
    m_clipBox.Include(setup.box.minX, setup.box.minY, m_surfaceTop + m_relief.ZOffset());
}

// With a tint, the tint colour is mixed in at weight Tint: a Tint of 0.3 gives 30% tint colour and
// 70% background.
std::uint32_t v3dReliefRenderer::Miss(std::uint32_t background) const
{
    return m_tinted ? Blend(m_relief.TintColour(), background, m_relief.Tint()) : background;
}

// The ray runs from the eye through the pixel's plane point. It reaches kRayReach eye-to-plane
// distances either side of that point, so it starts well behind the eye.
std::uint32_t v3dReliefRenderer::Shade(int x, int y, std::uint32_t background) const
{
    const utVector3D planePoint = m_view.PixelToPlanePoint(x, y);
    const utVector3D towardsPlane = planePoint - m_eye;
    utVector3D entry;
    utVector3D exit;
    if (!m_clipBox.IntersectSegment(planePoint - kRayReach * towardsPlane, 2.0 * kRayReach * towardsPlane, entry, exit))
        return background;

    const rlfRelief& relief = m_relief;
    const int entryX = relief.ColumnOf(entry.x);
    const int entryY = relief.RowOf(entry.y);
    // A ray that enters through the bottom face meets the bottom of a grid cell. That cell is
    // shown, lit with an upward normal, if it holds data above the floor; otherwise the ray is
    // marched like any other.
    if (std::fabs(entry.z - m_boxBottom) < kBottomTolerance && relief.ContainsCell(entryX, entryY)) {
        const float height = relief.GetCell(entryX, entryY);
        if (!IsNoData(height) && height > m_floor) {
            const std::uint32_t colour = m_item.TextureColour(entryX, entryY);
            return relief.IsShaded() ? m_surfaceLight.Apply({0, 0, 1}, colour) : colour;
        }
    }

    // MarchLine works in relief heights, so zOffset is taken off both ends. The hit cell comes
    // back through hitX and hitY.
    const double zOffset = relief.ZOffset();
    int hitX = 0;
    int hitY = 0;
    const float z = relief.MarchLine(entryX, entryY, static_cast<float>(entry.z - zOffset), relief.ColumnOf(exit.x),
                                     relief.RowOf(exit.y), static_cast<float>(exit.z - zOffset), hitX, hitY);
    // No data, or a hit at or below the floor, means the ray went through the material, so the
    // background shows, tinted.
    if (IsNoData(z) || z <= m_floor)
        return Miss(background);
    if (!relief.IsShaded())
        return m_item.TextureColour(hitX, hitY);

    utVector3D normal;
    // Carved cells take the inlay light, which uses its own colour and no texture.
    if (relief.CellNormal(hitX, hitY, true, normal)) {
        if (m_useInlay && z <= m_surfaceTop)
            return m_inlayLight.Apply(normal);
        return m_surfaceLight.Apply(normal, m_item.TextureColour(hitX, hitY));
    }
    // A border cell: one of the block's sides.
    if (hitX < 1)
        return m_surfaceLight.Apply({-1, 0, 0}, m_item.TextureColour(0, hitY));
    if (hitX >= relief.Nx() - 1)
        return m_surfaceLight.Apply({1, 0, 0}, m_item.TextureColour(relief.Nx() - 1, hitY));
    if (hitY < 1)
        return m_surfaceLight.Apply({0, -1, 0}, m_item.TextureColour(hitX, 0));
    return m_surfaceLight.Apply({0, 1, 0}, m_item.TextureColour(hitX, relief.Ny() - 1));
}

// Example: with area rows 10 to 19 and a step of 2, rowCount = 9 / 2 + 1 = 5, so rows 10, 12, 14,
// 16 and 18 are cast.
void v3dReliefRenderer::Render(v3dPixelBuffer& buffer, const QRect& rect) const
{
    const int width = buffer.WindowWidth();
    const int height = buffer.WindowHeight();
    const QRect area = rect.intersected(QRect(0, 0, width, height));
    if (area.isEmpty())
        return;
    const std::uint32_t top = m_view.TopBackground();
    const std::uint32_t bottom = m_view.BottomBackground();
    const v3dPixelBuffer::Rows rows = buffer.WritableRows();
    const int rowCount = (area.bottom() - area.top()) / m_step + 1;

    // Isolated: while it waits for its rows, the window's thread must not take on the simulated cut's
    // work, which runs in the same pool on the job's worker.
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<int>(0, rowCount), [&](const tbb::blocked_range<int>& range) {
            for (int k = range.begin(); k != range.end(); ++k) {
                const int y = area.top() + k * m_step;
                // Vertical gradient: row 0 gets the top colour, moving towards the bottom colour
                // as y approaches the window height.
                const std::uint32_t background = Blend(bottom, top, static_cast<double>(y) / height);
                std::uint32_t* row = rows.Row(y);
                // Each task writes only its own row y and, when stepping, y + 1. No two tasks
                // share a pixel, so the result does not depend on the thread count. The y + 1 and
                // x + 1 guards keep the 2 x 2 fill inside the window, although it may reach one
                // pixel past the area.
                std::uint32_t* nextRow = m_step > 1 && y + 1 < height ? rows.Row(y + 1) : nullptr;
                for (int x = area.left(); x <= area.right(); x += m_step) {
                    const std::uint32_t pixel = kOpaque | Shade(x, y, background);
                    row[x] = pixel;
                    if (m_step == 1)
                        continue;
                    const bool right = x + 1 < width;
                    if (right)
                        row[x + 1] = pixel;
                    if (nextRow) {
                        nextRow[x] = pixel;
                        if (right)
                            nextRow[x + 1] = pixel;
                    }
                }
            }
        });
    });
}
