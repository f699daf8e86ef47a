#pragma once

#include "util/utBox3D.hpp"
#include "util/utVector3D.hpp"
#include "view3d/v3dCamera.hpp"
#include "view3d/v3dMatrix4F.hpp"
#include "view3d/v3dPixelBuffer.hpp"
#include "view3d/v3dScene.hpp"
#include "view3d/v3dSceneView.hpp"
#include "view3d/v3dTrackball.hpp"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class mcMaterialBlock;
class v3dLinePainter;
class v3dReliefItem;
class v3dPreviewSettings;
struct v3dDrawOptions;

// The world points of the window's pixels on a plane at the depth of the model origin: pixel (x, y),
// counted from the bottom-left with y upwards, lies at base + x · stepX + y · stepY.
struct v3dPixelPlane {
    utVector3D base{0, 0, 0};
    utVector3D stepX{0, 0, 0};
    utVector3D stepY{0, 0, 0};
};

// The 3-D view without its window: size, pan offset, camera, trackball and the transforms between
// model, window pixels and the world. The model turns about the rotation centre; the camera looks
// down −Z from its distance; the pan offset shifts the picture by whole pixels.
//
// The view draws the items of its scene: reliefs are ray-cast into a pixel buffer, which a paint copies
// to the window before the other items draw their lines over it. The window side forwards its paints,
// mouse and keys here. The scene, the preview settings and the drawing options belong to the
// application and must outlive the view.
class v3dGraphicsView : public v3dSceneView {
public:
    v3dGraphicsView(v3dScene& scene, v3dPreviewSettings& previewSettings, v3dDrawOptions& drawOptions);
    ~v3dGraphicsView() override;
    v3dGraphicsView(const v3dGraphicsView&) = delete;
    v3dGraphicsView& operator=(const v3dGraphicsView&) = delete;

    v3dScene& Scene() const { return m_scene; }
    // Becomes the view that shows the scene.
    void OnInitialUpdate();

    // Called for every change of the window's size; discards the pixel buffer. An invalid main window
    // size means there is no main window to compare with.
    void Resize(int width, int height, QSize mainWindowSize = {});
    // −1 before the first size.
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    int OffsetX() const { return m_offsetX; }
    int OffsetY() const { return m_offsetY; }
    void SetOffsets(int offsetX, int offsetY);

    const utVector3D& RotationCentre() const { return m_rotationCentre; }
    v3dCamera& Camera() { return m_camera; }
    const v3dCamera& Camera() const { return m_camera; }
    v3dTrackball& Trackball() { return m_trackball; }
    const v3dTrackball& Trackball() const { return m_trackball; }

    // Rebuilds the matrices, the view direction and the pixel plane from the trackball, the rotation
    // centre and the camera; with `findCentre` the rotation centre is searched afterwards.
    void RecomputeTransforms(bool findCentre);

    // The matrices of the last recompute: combined (projection · view · model), model, and the
    // inverse of the rotation.
    const v3dMatrix4F& CombinedMatrix() const { return m_combined; }
    const v3dMatrix4F& ModelMatrix() const { return m_model; }
    const v3dMatrix4F& InverseRotation() const { return m_inverseRotation; }
    const v3dPixelPlane& PixelPlane() const { return m_pixelPlane; }

    // The window pixel (y down) that shows a world point. The visible window spans −0.5 … 0.5 of the
    // projected coordinates.
    QPoint WorldToPixel(const utVector3D& point) const;
    utVector3D PixelToPlanePoint(double x, double y) const override;
    utVector3D EyePoint() const override;
    utVector3D ViewDirection() const override { return m_viewDirection; }
    // The inverse model transform of a point: where a point fixed to the viewer lies in the model.
    utVector3D ModelToView(const utVector3D& point) const;

    // The window pixels covered by a box, clipped to the window; none when the box is empty or lies
    // wholly outside the window.
    std::optional<QRect> PixelRectOfBox(const utBox3D& box) const;
    // Where the ray from the eye through the pixel meets the plane z = 0; none when it runs parallel
    // to the plane or away from it.
    std::optional<utVector3D> GroundPointUnderPixel(double x, double y) const;

    // Moves the camera and the pan offset so that the box fills the window, centred. False for an
    // empty box.
    bool FitToBox(const utBox3D& box);
    // Fits the scene's visible box, or a 100-unit cube about the origin when nothing is visible.
    bool FitToScene();
    // Puts the rotation centre in the middle of the visible box along the view direction through the
    // window's centre pixel, or on the view plane there when the ray misses the box.
    void FindRotationCentre();

    // Where the window side is told to repaint and where the point under the mouse is shown.
    void SetRepaintHandler(std::function<void()> handler) { m_repaint = std::move(handler); }
    void SetPointReportHandler(std::function<void(const std::optional<utVector3D>&)> handler)
    {
        m_reportPoint = std::move(handler);
    }
    // Where a rectangle of the window is told to repaint after a render outside a paint.
    void SetRectRepaintHandler(std::function<void(const QRect&)> handler) { m_repaintRect = std::move(handler); }
    // Marks the pixel buffer out of date and has the window painted again.
    void RequestRedraw() override;
    // Has the window painted again, reusing the pixel buffer when it is up to date.
    void Invalidate();
    void ReportPointUnderMouse(const std::optional<utVector3D>& point) override;

    // Painting. Paint draws the window's picture onto a painter of the window's size: the pixel buffer
    // (rendering the reliefs first when it is not up to date), then the lines of the other items, the
    // origin marker and the simulated tool.
    void Paint(QPainter& window);
    // Where items draw their lines during a paint; null outside one.
    v3dLinePainter* LinePainter() const { return m_lines; }
    // The window's picture as Paint draws it; null before the view has a size.
    QImage PaintImage();
    // Reliefs are shaded only in shaded mode; otherwise the window is white under the lines.
    bool IsShaded() const { return m_shaded; }
    void SetShaded(bool shaded) { m_shaded = shaded; }
    // The background gradient, 0x00RRGGBB, from the top row to the bottom row.
    static constexpr std::uint32_t kDefaultTopBackground = 0xB4B4FF;
    static constexpr std::uint32_t kDefaultBottomBackground = 0xE2E2FF;
    std::uint32_t TopBackground() const { return m_topBackground; }
    std::uint32_t BottomBackground() const { return m_bottomBackground; }
    void SetBackground(std::uint32_t top, std::uint32_t bottom);
    bool HasGradientBackground() const { return m_topBackground != m_bottomBackground; }
    // The material, inlay colour and light used for reliefs.
    v3dPreviewSettings& PreviewSettings() const { return m_previewSettings; }
    // Which moves and markers are drawn.
    v3dDrawOptions& DrawOptions() const { return m_drawOptions; }
    // The job's material block, read at every paint: the origin marker's size follows its units, which
    // the material setup may switch while the view is open. Without one the job is in millimetres.
    void SetMaterial(const mcMaterialBlock& material) { m_material = &material; }
    // The length of the origin marker's arrows over 1.05, in the job's units.
    double OriginMarkerSize() const;

    // The pixel buffer, or null until a relief has been rendered in the current size.
    const v3dPixelBuffer* PixelBuffer() const { return m_pixelBuffer ? &*m_pixelBuffer : nullptr; }
    // The buffer, made first when there is none; null when it cannot be made.
    v3dPixelBuffer* GetOrCreatePixelBuffer();
    // True when the buffer holds what the scene shows now.
    bool IsBufferUpToDate() const { return m_bufferUpToDate; }
    // Shows the buffer's pixels of a window rectangle; the whole window marks the buffer up to date.
    void CopyBufferToWindow(const QRect& rect);

    // Ray-casts the relief into the buffer over a window rectangle (bounds included), and shows it.
    void RenderRelief(v3dReliefItem& relief, const QRect& rect);
    // Over the whole window.
    void RenderReliefWindow(v3dReliefItem& relief);
    // Over the part of the window that the relief's box covers, widened by a pixel on each side.
    void RenderReliefRegion(v3dReliefItem& relief);
    // Over the part of the window that a box of the relief covers, widened likewise: the region that
    // a simulation step has cut.
    void RenderReliefBox(v3dReliefItem& relief, const utBox3D& box);

    // The same two, not at once but a band of rows at a time, for at most kRenderSlice of each turn
    // of the event loop, so that the window keeps answering while the simulated cut draws large
    // regions. Renders still pending for another relief are made first. Without an event loop (no
    // application object), at once.
    static constexpr std::chrono::milliseconds kRenderSlice{8};
    void RenderReliefWindowSoon(v3dReliefItem& relief);
    void RenderReliefBoxSoon(v3dReliefItem& relief, const utBox3D& box);
    // The window pixels still to render.
    const QRegion& PendingRender() const { return m_pendingRender; }
    // Renders what is pending for up to the given time, or all of it without one; true when some is
    // left. A relief that has left the scene or is hidden, or a view out of shaded mode, drops it.
    bool RenderPending(std::optional<std::chrono::milliseconds> slice = std::nullopt);

    // The outline of the simulated tool (points relative to its tip), drawn over the picture until it
    // is cleared; the window is told to repaint where the outline was and where it is.
    void SetToolOutline(std::vector<utVector3D> outline, const utVector3D& tip);
    void ClearToolOutline();

    // Mouse and keyboard. A drag with the left button turns the model (held to camera axes with Ctrl,
    // to body axes with Shift), with the right button zooms, and with both, the middle button, or
    // either with Ctrl pans. While a drag is in progress reliefs are rendered at half resolution.
    enum class MouseMode { None, Rotate, Pan, Zoom };
    static MouseMode ModeOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    // Handlers are offered each left click first; the first that answers true takes it.
    using MouseHandler = std::function<bool(v3dGraphicsView&, Qt::MouseButtons, QPoint)>;
    int AddMouseHandler(MouseHandler handler);
    void RemoveMouseHandler(int id);
    void MousePress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pixel);
    void MouseRelease(Qt::MouseButton button, QPoint pixel);
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pixel);
    // Zooms at the pixel, inwards for a positive (or zero) delta.
    void MouseWheel(int delta, QPoint pixel);
    // A Qt key code (`keypad` for the numeric keypad): the space bar switches the trackball's mode,
    // the trackball's keys turn the model. True when the key was one of the trackball's.
    bool KeyPress(int key, bool keypad);
    // True while a drag holds the mouse.
    bool IsDragging() const { return m_leftDrag || m_rightDrag || m_middleDrag; }
    // Reliefs are rendered at half resolution during a drag, and while a picture that is soon replaced
    // (a coarse preview, the preview block while the simulation cuts it) is shown.
    void SetDrawsRoughly(bool rough) { m_rough = rough; }
    void SetCutInProgress(bool cutting) { m_cutting = cutting; }
    bool CutInProgress() const { return m_cutting; }
    bool DrawsRoughly() const { return m_rough || m_cutting || IsDragging(); }

    // Moves the camera 10 % closer (inwards) or 10 % further away, keeping the ground point under the
    // pixel in place.
    void ZoomAtPixel(QPoint pixel, bool inwards);
    // The view commands.
    void ZoomToFit();
    void ViewDownZ();
    void ViewIsometric();
    void ToggleShadedMode();
    void ToggleGradientBackground();
    void ToggleLightFollowsViewer();
    void ToggleOriginMarker();
    // Saving the shaded image needs a buffer that shows the scene as it is now.
    bool CanSaveShadedImage() const { return m_pixelBuffer && m_bufferUpToDate; }

private:
    void SetViewOrientation(const v3dQuaternion& orientation);

    utVector3D UnprojectWindowPoint(double x, double y, float depth) const;
    void ComputePixelPlane();

    v3dScene& m_scene;
    int m_width = -1;
    int m_height = -1;
    int m_offsetX = 0;
    int m_offsetY = 0;
    utVector3D m_rotationCentre{0, 0, 0};
    v3dCamera m_camera;
    v3dTrackball m_trackball;
    bool m_fittedOnce = false;

    v3dMatrix4F m_combined;
    v3dMatrix4F m_model;
    v3dMatrix4F m_inverseProjection;
    v3dMatrix4F m_inverseView;
    v3dMatrix4F m_inverseRotation;
    v3dMatrix4F m_inverseModel;
    utVector3D m_viewDirection{0, 0, -1};
    v3dPixelPlane m_pixelPlane;

    std::function<void()> m_repaint;
    std::function<void(const QRect&)> m_repaintRect;
    std::function<void(const std::optional<utVector3D>&)> m_reportPoint;

    bool m_shaded = true;
    std::uint32_t m_topBackground = kDefaultTopBackground;
    std::uint32_t m_bottomBackground = kDefaultBottomBackground;
    v3dPreviewSettings& m_previewSettings;
    v3dDrawOptions& m_drawOptions;
    const mcMaterialBlock* m_material = nullptr;
    std::optional<v3dPixelBuffer> m_pixelBuffer;
    bool m_bufferUpToDate = false;
    QPainter* m_window = nullptr; // the painter of the paint in progress
    v3dLinePainter* m_lines = nullptr; // its lines

    void QueueRender(v3dReliefItem& relief, const QRect& rect);

    // The relief and the window pixels that wait for RenderPending, the rectangles queued in their
    // order, and the timer that calls it.
    v3dReliefItem* m_pendingRelief = nullptr;
    QRegion m_pendingRender;
    std::deque<QRect> m_renderOrder;
    QTimer m_renderTimer;

    struct ToolOutline {
        std::vector<utVector3D> points;
        utVector3D tip;
        QRect pixels; // the window pixels it covers, as set and as painted since
    };
    std::optional<ToolOutline> m_toolOutline;
    // The window pixels that a tool outline covers.
    QRect ToolOutlineRect(const std::vector<utVector3D>& points, const utVector3D& tip) const;
    void RepaintRect(const QRect& rect);

    bool m_leftDrag = false;
    bool m_rightDrag = false;
    bool m_middleDrag = false;
    bool m_rough = false;
    bool m_cutting = false;
    QPoint m_lastPoint;
    std::vector<std::pair<int, MouseHandler>> m_mouseHandlers;
    int m_nextMouseHandlerId = 1;
};
