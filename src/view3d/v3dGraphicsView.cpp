#include "view3d/v3dGraphicsView.hpp"

#include "machining/mcMaterialBlock.hpp"
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dLinePainter.hpp"
#include "view3d/v3dPreviewSettings.hpp"
#include "view3d/v3dReliefItem.hpp"
#include "view3d/v3dReliefRenderer.hpp"

#include <QCoreApplication>
#include <QPainter>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// The margin that fitting leaves around a box.
constexpr double kFitMargin = 1.05;
// Half the length of the ray through the window centre that finds the rotation centre.
constexpr double kCentreRayReach = 10000.0;
constexpr double kMinDirectionLength = 1e-8;
// Pixel coordinates of points far off screen are held within this, well inside int.
constexpr double kPixelLimit = 1 << 30;
// The length of the origin marker's arrows, in units of the job, over 1.05.
constexpr double kOriginMarkerMM = 15.0;
constexpr double kOriginMarkerInch = 0.5;
// A zoom step moves the camera by this part of its distance.
constexpr double kZoomStep = 0.1;
// The far clip distance after a zoom, as a part of the camera's distance.
constexpr double kZoomFarClip = 0.9;
// A zoom drag of this part of the window's height makes one zoom step; shorter drags need more than
// kZoomDragPixels pixels.
constexpr double kZoomDragSteps = 10.0;
constexpr int kZoomDragPixels = 5;

// A band of rows that RenderPending renders in one go has about this many pixels.
constexpr int kPixelsPerBand = 4096;

// The nearest whole pixel; a non-finite coordinate (a point in the eye's plane) lands far off screen.
int NearestPixel(double value)
{
    if (std::isnan(value))
        return static_cast<int>(kPixelLimit);
    return static_cast<int>(std::clamp(std::floor(value + 0.5), -kPixelLimit, kPixelLimit));
}

utVector3D Transform(const v3dMatrix4F& m, const utVector3D& p) { return m.TransformPoint(v3dVector3F(p)).ToDouble(); }

} // namespace

v3dGraphicsView::v3dGraphicsView(v3dScene& scene, v3dPreviewSettings& previewSettings, v3dDrawOptions& drawOptions)
    : m_scene(scene)
    , m_previewSettings(previewSettings)
    , m_drawOptions(drawOptions)
{
    m_camera.SetPosition({0.0f, 0.0f, 600.0f});
    RecomputeTransforms(false);
    m_renderTimer.setSingleShot(true);
    m_renderTimer.setInterval(0);
    QObject::connect(&m_renderTimer, &QTimer::timeout, [this] {
        if (RenderPending(kRenderSlice))
            m_renderTimer.start();
    });
}

v3dGraphicsView::~v3dGraphicsView() { m_scene.ForgetView(this); }

void v3dGraphicsView::OnInitialUpdate() { m_scene.SetView(this); }

void v3dGraphicsView::Resize(int width, int height, QSize mainWindowSize)
{
    m_width = width;
    m_height = height;
    m_pixelBuffer.reset();
    m_bufferUpToDate = false;
    // The next paint renders the whole window in its new size.
    m_pendingRender = QRegion();
    m_renderOrder.clear();
    m_renderTimer.stop();
    m_trackball.SetWindowSize(static_cast<float>(width), static_cast<float>(height));
    if (width <= 0 || height <= 0)
        return;
    // A child as large as the main window reports a maximised state, not a size to fit to.
    if (mainWindowSize.isValid() && (width >= mainWindowSize.width() || height >= mainWindowSize.height()))
        return;
    m_camera.SetAspectRatio(static_cast<float>(width) / static_cast<float>(height));
    RecomputeTransforms(true);
    // The first fit moves the rotation centre, so it is repeated once the centre has settled.
    if (!m_fittedOnce) {
        FitToScene();
        FitToScene();
        m_fittedOnce = true;
    }
    FitToScene();
}

void v3dGraphicsView::SetOffsets(int offsetX, int offsetY)
{
    m_offsetX = offsetX;
    m_offsetY = offsetY;
}

void v3dGraphicsView::RecomputeTransforms(bool findCentre)
{
    // The model turns by the conjugate of the trackball's orientation, about the rotation centre.
    m_inverseRotation = m_trackball.Orientation().RotationMatrix();
    const v3dMatrix4F rotation = m_inverseRotation.Transposed();
    const v3dVector3F centre(m_rotationCentre);
    const v3dMatrix4F toCentre = v3dMatrix4F::Translation(centre);
    const v3dMatrix4F fromCentre = v3dMatrix4F::Translation(-centre);
    m_model = toCentre * rotation * fromCentre;
    m_inverseModel = toCentre * m_inverseRotation * fromCentre;

    const v3dMatrix4F projection = m_camera.ProjectionMatrix();
    const v3dMatrix4F view = m_camera.ViewMatrix();
    m_combined = projection * view * m_model;
    m_inverseProjection = projection.Inverse();
    m_inverseView = view.Inverse();

    utVector3D direction = Transform(m_inverseRotation, {0, 0, 1});
    const double length = direction.Length();
    if (length > kMinDirectionLength)
        direction /= length;
    m_viewDirection = -direction;

    ComputePixelPlane();
    if (findCentre)
        FindRotationCentre();
}

QPoint v3dGraphicsView::WorldToPixel(const utVector3D& point) const
{
    const v3dVector3F projected = m_combined.TransformPoint(v3dVector3F(point));
    const int x = NearestPixel(m_width * static_cast<double>(projected.x)) + m_width / 2 + m_offsetX;
    const int y = m_height - NearestPixel(m_height * static_cast<double>(projected.y)) - m_offsetY - m_height / 2 - 1;
    return {x, y};
}

utVector3D v3dGraphicsView::PixelToPlanePoint(double x, double y) const
{
    return m_pixelPlane.base + x * m_pixelPlane.stepX + (m_height - y - 1) * m_pixelPlane.stepY;
}

utVector3D v3dGraphicsView::EyePoint() const { return Transform(m_inverseModel, m_camera.Position().ToDouble()); }

utVector3D v3dGraphicsView::ModelToView(const utVector3D& point) const { return Transform(m_inverseModel, point); }

std::optional<QRect> v3dGraphicsView::PixelRectOfBox(const utBox3D& box) const
{
    if (box.IsEmpty())
        return std::nullopt;
    int left = INT_MAX;
    int right = INT_MIN;
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (const utVector3D& corner : box.Corners()) {
        const QPoint pixel = WorldToPixel(corner);
        left = std::min(left, pixel.x());
        right = std::max(right, pixel.x());
        top = std::min(top, pixel.y());
        bottom = std::max(bottom, pixel.y());
    }
    if (right < 0 || left > m_width - 1 || bottom < 0 || top > m_height - 1)
        return std::nullopt;
    return QRect(QPoint(std::max(left, 0), std::max(top, 0)),
                 QPoint(std::min(right, m_width - 1), std::min(bottom, m_height - 1)));
}

std::optional<utVector3D> v3dGraphicsView::GroundPointUnderPixel(double x, double y) const
{
    const utVector3D eye = EyePoint();
    const utVector3D ray = PixelToPlanePoint(x, y) - eye;
    const double t = -eye.z / ray.z;
    if (!(t > 0.0) || !std::isfinite(t))
        return std::nullopt;
    utVector3D ground = eye + t * ray;
    ground.z = 0.0;
    return ground;
}

bool v3dGraphicsView::FitToBox(const utBox3D& box)
{
    if (box.IsEmpty())
        return false;
    // The box as the camera sees it, turned by the model transform.
    utBox3D seen;
    for (const utVector3D& corner : box.Corners())
        seen.Include(Transform(m_model, corner));
    // A window narrower than it is high shows less width than height.
    const double widthScale = std::min<double>(m_camera.AspectRatio(), 1.0);
    const double k = 1.0 / std::tan(m_camera.FovY() / 2.0);
    const double distance = k * kFitMargin * std::max(seen.Width() / widthScale, seen.Height()) + seen.maxZ;
    m_camera.SetPosition({0.0f, 0.0f, static_cast<float>(distance)});
    RecomputeTransforms(!m_fittedOnce);

    const utVector3D centre{(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2, (box.minZ + box.maxZ) / 2};
    const QPoint pixel = WorldToPixel(centre);
    m_offsetX += m_width / 2 - pixel.x();
    m_offsetY += pixel.y() - m_height / 2;
    RecomputeTransforms(false);
    return true;
}

bool v3dGraphicsView::FitToScene()
{
    utBox3D box = m_scene.VisibleBox();
    if (box.IsEmpty())
        box = utBox3D({-50, -50, -50}, {50, 50, 50});
    return FitToBox(box);
}

void v3dGraphicsView::FindRotationCentre()
{
    const utVector3D centrePoint = PixelToPlanePoint(m_width / 2, m_height / 2);
    m_rotationCentre = centrePoint;
    const utBox3D box = m_scene.VisibleBox();
    if (box.IsEmpty())
        return;
    const utVector3D reach = kCentreRayReach * m_viewDirection;
    utVector3D entry;
    utVector3D exit;
    if (box.IntersectSegment(centrePoint - reach, 2.0 * reach, entry, exit))
        m_rotationCentre = (entry + exit) / 2.0;
}

void v3dGraphicsView::RequestRedraw()
{
    m_bufferUpToDate = false;
    Invalidate();
}

void v3dGraphicsView::Invalidate()
{
    if (m_repaint)
        m_repaint();
}

void v3dGraphicsView::ReportPointUnderMouse(const std::optional<utVector3D>& point)
{
    if (m_reportPoint)
        m_reportPoint(point);
}

utVector3D v3dGraphicsView::UnprojectWindowPoint(double x, double y, float depth) const
{
    const v3dVector3F normalised{static_cast<float>((x - m_offsetX - m_width / 2) / m_width),
                                static_cast<float>((y - m_height / 2 - m_offsetY) / m_height), depth};
    return m_inverseModel.TransformPoint(m_inverseView.TransformPoint(m_inverseProjection.TransformPoint(normalised)))
        .ToDouble();
}

// The plane lies at the depth of the model origin. Its steps span the whole window, so that the
// plane point of a pixel projects back onto that pixel.
void v3dGraphicsView::ComputePixelPlane()
{
    if (m_width <= 0 || m_height <= 0)
        return;
    const float depth = m_combined.TransformPoint({0.0f, 0.0f, 0.0f}).z;
    m_pixelPlane.base = UnprojectWindowPoint(0, 0, depth);
    m_pixelPlane.stepX = (UnprojectWindowPoint(m_width, 0, depth) - m_pixelPlane.base) / m_width;
    m_pixelPlane.stepY = (UnprojectWindowPoint(0, m_height, depth) - m_pixelPlane.base) / m_height;
}

void v3dGraphicsView::SetBackground(std::uint32_t top, std::uint32_t bottom)
{
    m_topBackground = top;
    m_bottomBackground = bottom;
}

v3dPixelBuffer* v3dGraphicsView::GetOrCreatePixelBuffer()
{
    if (!m_pixelBuffer)
        m_pixelBuffer = v3dPixelBuffer::Create(m_width, m_height);
    return m_pixelBuffer ? &*m_pixelBuffer : nullptr;
}

void v3dGraphicsView::CopyBufferToWindow(const QRect& rect)
{
    if (!m_pixelBuffer)
        return;
    if (m_window)
        m_window->drawImage(rect.topLeft(), m_pixelBuffer->Image(), v3dPixelBuffer::BufferRect(rect));
    else
        RepaintRect(rect);
    // A part rendered into a buffer that is out of date leaves the rest of it out of date: the next
    // paint still renders the whole window.
    if (rect.contains(QRect(0, 0, m_width, m_height)))
        m_bufferUpToDate = true;
}

void v3dGraphicsView::RenderRelief(v3dReliefItem& relief, const QRect& rect)
{
    v3dPixelBuffer* buffer = GetOrCreatePixelBuffer();
    if (!buffer)
        return;
    const QRect area = rect.intersected(QRect(0, 0, m_width, m_height));
    if (area.isEmpty())
        return;
    v3dReliefRenderer(*this, relief).Render(*buffer, area);
    CopyBufferToWindow(area);
}

void v3dGraphicsView::RenderReliefWindow(v3dReliefItem& relief)
{
    RenderRelief(relief, QRect(0, 0, m_width, m_height));
}

void v3dGraphicsView::RenderReliefRegion(v3dReliefItem& relief)
{
    relief.Relief().ResetBoundingBox();
    RenderReliefBox(relief, relief.BoundingBox());
}

void v3dGraphicsView::RenderReliefBox(v3dReliefItem& relief, const utBox3D& box)
{
    if (const std::optional<QRect> covered = PixelRectOfBox(box))
        RenderRelief(relief, covered->adjusted(-1, -1, 1, 1));
}

void v3dGraphicsView::RenderReliefWindowSoon(v3dReliefItem& relief)
{
    QueueRender(relief, QRect(0, 0, m_width, m_height));
}

void v3dGraphicsView::RenderReliefBoxSoon(v3dReliefItem& relief, const utBox3D& box)
{
    if (const std::optional<QRect> covered = PixelRectOfBox(box))
        QueueRender(relief, covered->adjusted(-1, -1, 1, 1));
}

void v3dGraphicsView::QueueRender(v3dReliefItem& relief, const QRect& rect)
{
    const QRect area = rect.intersected(QRect(0, 0, m_width, m_height));
    if (area.isEmpty())
        return;
    if (m_pendingRelief != &relief && !m_pendingRender.isEmpty())
        RenderPending();
    m_pendingRelief = &relief;
    m_pendingRender += area;
    m_renderOrder.push_back(area);
    if (!QCoreApplication::instance())
        RenderPending();
    else if (!m_renderTimer.isActive())
        m_renderTimer.start();
}

bool v3dGraphicsView::RenderPending(std::optional<std::chrono::milliseconds> slice)
{
    const auto start = std::chrono::steady_clock::now();
    const std::vector<v3dDrawable*>& drawables = m_scene.Drawables();
    v3dPixelBuffer* buffer = m_pendingRender.isEmpty() ? nullptr : GetOrCreatePixelBuffer();
    if (!buffer || !m_shaded || std::find(drawables.begin(), drawables.end(), m_pendingRelief) == drawables.end() ||
        !m_pendingRelief->IsVisible()) {
        m_pendingRender = QRegion();
        m_renderOrder.clear();
        return false;
    }
    const v3dReliefRenderer renderer(*this, *m_pendingRelief);
    // The oldest region first, so that a part of the window changed again and again does not keep
    // the rest waiting.
    while (!m_renderOrder.empty()) {
        const QRegion left = m_pendingRender.intersected(m_renderOrder.front());
        if (left.isEmpty()) {
            m_renderOrder.pop_front();
            continue;
        }
        const QRect first = *left.begin();
        const int rows = std::clamp(kPixelsPerBand / first.width(), 1, first.height());
        const QRect band(first.left(), first.top(), first.width(), rows);
        renderer.Render(*buffer, band);
        CopyBufferToWindow(band);
        m_pendingRender -= band;
        if (slice && std::chrono::steady_clock::now() - start >= *slice)
            break;
    }
    return !m_pendingRender.isEmpty();
}

QRect v3dGraphicsView::ToolOutlineRect(const std::vector<utVector3D>& points, const utVector3D& tip) const
{
    int left = INT_MAX;
    int right = INT_MIN;
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (const utVector3D& point : points) {
        const QPoint pixel = WorldToPixel(point + tip);
        left = std::min(left, pixel.x());
        right = std::max(right, pixel.x());
        top = std::min(top, pixel.y());
        bottom = std::max(bottom, pixel.y());
    }
    return left > right ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

void v3dGraphicsView::RepaintRect(const QRect& rect)
{
    if (!rect.isEmpty() && m_repaintRect)
        m_repaintRect(rect);
}

void v3dGraphicsView::SetToolOutline(std::vector<utVector3D> outline, const utVector3D& tip)
{
    // The outline's pixels are found once: the drawing the new one replaces is where it was found.
    const QRect before = m_toolOutline ? m_toolOutline->pixels : QRect();
    const QRect pixels = ToolOutlineRect(outline, tip);
    m_toolOutline = ToolOutline{std::move(outline), tip, pixels};
    RepaintRect(before | pixels);
}

void v3dGraphicsView::ClearToolOutline()
{
    if (!m_toolOutline)
        return;
    const QRect before = m_toolOutline->pixels;
    m_toolOutline.reset();
    RepaintRect(before);
}

void v3dGraphicsView::Paint(QPainter& window)
{
    if (m_width <= 0 || m_height <= 0)
        return;
    // Shaded reliefs are rendered over every pixel of the window.
    if (!m_shaded || m_scene.VisibleReliefCount() == 0 || !GetOrCreatePixelBuffer())
        window.fillRect(0, 0, m_width, m_height, Qt::white);
    m_window = &window;
    bool full = true;
    if (m_shaded && m_pixelBuffer && m_bufferUpToDate) {
        CopyBufferToWindow(QRect(0, 0, m_width, m_height));
        full = false;
    }
    // The reliefs are rendered over the whole window now, with the cells as they are: what waits to be
    // rendered is in it.
    if (full && m_shaded) {
        m_pendingRender = QRegion();
        m_renderOrder.clear();
    }
    window.save();
    v3dLinePainter lines(*this, window);
    m_lines = &lines;
    m_scene.Draw(*this, full);
    m_lines = nullptr;
    if (m_drawOptions.drawOrigin)
        lines.DrawOriginMarker(OriginMarkerSize());
    // Where the outline is drawn after the view moved, it is erased from too.
    if (m_toolOutline)
        m_toolOutline->pixels |= lines.DrawToolOutline(m_toolOutline->points, m_toolOutline->tip);
    window.restore();
    m_window = nullptr;
}

double v3dGraphicsView::OriginMarkerSize() const
{
    return !m_material || m_material->InMM() ? kOriginMarkerMM : kOriginMarkerInch;
}

QImage v3dGraphicsView::PaintImage()
{
    if (m_width <= 0 || m_height <= 0)
        return {};
    // White, filled in bands of rows on all cores: touching new memory first costs more than the fill,
    // and one core would fault it in page by page.
    QImage image(m_width, m_height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    uchar* const bits = image.bits();
    const qsizetype rowBytes = image.bytesPerLine();
    tbb::parallel_for(tbb::blocked_range<int>(0, m_height, 64), [&](const tbb::blocked_range<int>& rows) {
        std::memset(bits + rows.begin() * rowBytes, 0xff, static_cast<std::size_t>(rows.size() * rowBytes));
    });
    QPainter painter(&image);
    Paint(painter);
    return image;
}

v3dGraphicsView::MouseMode v3dGraphicsView::ModeOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    const bool left = buttons.testFlag(Qt::LeftButton);
    const bool right = buttons.testFlag(Qt::RightButton);
    if ((left && right) || ((left || right) && modifiers.testFlag(Qt::ControlModifier)) ||
        buttons.testFlag(Qt::MiddleButton))
        return MouseMode::Pan;
    if (right)
        return MouseMode::Zoom;
    if (left)
        return MouseMode::Rotate;
    return MouseMode::None;
}

int v3dGraphicsView::AddMouseHandler(MouseHandler handler)
{
    m_mouseHandlers.emplace_back(m_nextMouseHandlerId, std::move(handler));
    return m_nextMouseHandlerId++;
}

void v3dGraphicsView::RemoveMouseHandler(int id)
{
    std::erase_if(m_mouseHandlers, [id](const auto& entry) { return entry.first == id; });
}

void v3dGraphicsView::MousePress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pixel)
{
    // A pan with the left or middle button starts where the button went down, not where the last drag ended.
    m_lastPoint = pixel;
    if (button == Qt::LeftButton) {
        // A handler may remove itself when it takes the click.
        const std::vector<std::pair<int, MouseHandler>> handlers = m_mouseHandlers;
        for (const auto& [id, handler] : handlers)
            if (handler(*this, button, pixel))
                return;
        const auto constraint = modifiers.testFlag(Qt::ControlModifier) ? v3dTrackball::ConstraintSet::CameraAxes
                                : modifiers.testFlag(Qt::ShiftModifier) ? v3dTrackball::ConstraintSet::BodyAxes
                                                                        : v3dTrackball::ConstraintSet::None;
        m_trackball.BeginDrag(static_cast<float>(pixel.x()), static_cast<float>(pixel.y()), constraint);
        m_leftDrag = true;
        RecomputeTransforms(false);
        RequestRedraw();
    } else if (button == Qt::RightButton) {
        m_rightDrag = true;
    } else if (button == Qt::MiddleButton) {
        m_middleDrag = true;
    }
}

void v3dGraphicsView::MouseRelease(Qt::MouseButton button, QPoint pixel)
{
    if (button == Qt::LeftButton) {
        m_trackball.EndDrag();
        m_leftDrag = false;
    } else if (button == Qt::RightButton) {
        m_lastPoint = pixel;
        m_rightDrag = false;
    } else if (button == Qt::MiddleButton) {
        m_middleDrag = false;
    } else {
        return;
    }
    RecomputeTransforms(false);
    RequestRedraw();
}

void v3dGraphicsView::MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pixel)
{
    const MouseMode mode = ModeOf(buttons, modifiers);
    switch (mode) {
    case MouseMode::Rotate:
        m_trackball.Drag(static_cast<float>(pixel.x()), static_cast<float>(pixel.y()));
        m_lastPoint = pixel;
        break;
    case MouseMode::Pan:
        m_offsetX += pixel.x() - m_lastPoint.x();
        m_offsetY += m_lastPoint.y() - pixel.y();
        m_lastPoint = pixel;
        break;
    case MouseMode::Zoom: {
        const int dy = pixel.y() - m_lastPoint.y();
        int steps = static_cast<int>(std::fabs(static_cast<double>(dy) / m_height) * kZoomDragSteps);
        if (steps < 1 && std::abs(dy) > kZoomDragPixels)
            steps = 1;
        if (steps >= 1) {
            // One step per move, however far the mouse went.
            ZoomAtPixel({m_width / 2, m_height / 2}, dy < 0);
            m_lastPoint = pixel;
        }
        break;
    }
    case MouseMode::None:
        break;
    }
    if (IsDragging() && mode != MouseMode::None) {
        RecomputeTransforms(false);
        RequestRedraw();
    } else {
        m_scene.ReportPointUnderMouse(pixel.x(), pixel.y());
    }
}

void v3dGraphicsView::MouseWheel(int delta, QPoint pixel) { ZoomAtPixel(pixel, delta >= 0); }

bool v3dGraphicsView::KeyPress(int key, bool keypad)
{
    if (key == Qt::Key_Space)
        m_trackball.ToggleArcballMode();
    if (!m_trackball.Key(key, keypad))
        return false;
    RecomputeTransforms(false);
    RequestRedraw();
    return true;
}

void v3dGraphicsView::ZoomAtPixel(QPoint pixel, bool inwards)
{
    const std::optional<utVector3D> ground = GroundPointUnderPixel(pixel.x(), pixel.y());
    const v3dVector3F position = m_camera.Position();
    const float distance = static_cast<float>(position.z * (inwards ? 1.0 - kZoomStep : 1.0 + kZoomStep));
    m_camera.SetFarClipDistance(static_cast<float>(kZoomFarClip * distance));
    m_camera.SetPosition({position.x, position.y, distance});
    RecomputeTransforms(false);
    if (ground) {
        const QPoint moved = WorldToPixel(*ground);
        m_offsetX += pixel.x() - moved.x();
        m_offsetY += moved.y() - pixel.y();
        RecomputeTransforms(false);
    }
    RequestRedraw();
}

void v3dGraphicsView::ZoomToFit()
{
    FitToScene();
    RequestRedraw();
}

void v3dGraphicsView::SetViewOrientation(const v3dQuaternion& orientation)
{
    m_trackball.SetOrientation(orientation);
    RecomputeTransforms(true);
    // The first fit moves the rotation centre, so it is repeated once the centre has settled.
    FitToScene();
    RequestRedraw();
    FitToScene();
    RequestRedraw();
}

void v3dGraphicsView::ViewDownZ() { SetViewOrientation(v3dTrackball::PlanView()); }

void v3dGraphicsView::ViewIsometric() { SetViewOrientation(v3dTrackball::IsometricView()); }

void v3dGraphicsView::ToggleShadedMode()
{
    m_shaded = !m_shaded;
    Invalidate();
}

void v3dGraphicsView::ToggleGradientBackground()
{
    if (HasGradientBackground())
        SetBackground(kDefaultTopBackground, kDefaultTopBackground);
    else
        SetBackground(kDefaultTopBackground, kDefaultBottomBackground);
    RequestRedraw();
}

void v3dGraphicsView::ToggleLightFollowsViewer()
{
    m_previewSettings.lightFollowsViewer = !m_previewSettings.lightFollowsViewer;
    RequestRedraw();
}

void v3dGraphicsView::ToggleOriginMarker()
{
    m_drawOptions.drawOrigin = !m_drawOptions.drawOrigin;
    Invalidate();
}
