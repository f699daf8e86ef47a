#pragma once

#include "util/utVector3D.hpp"
#include "view3d/v3dGraphicsView.hpp"

#include <QCursor>
#include <QWidget>

#include <functional>
#include <optional>

class QRubberBand;
class v3dScene;
class v3dPreviewSettings;
struct v3dDrawOptions;

// The window of the 3-D view: paints the view's pixel buffer and the lines over it, and hands the
// view its size, mouse, wheel and keys. A repaint of an unchanged view copies the buffer again
// without rendering.
class GraphicsViewWidget : public QWidget {
    Q_OBJECT
public:
    // The view shows the scene with the settings and options given, which must outlive the widget.
    GraphicsViewWidget(v3dScene& scene, v3dPreviewSettings& previewSettings, v3dDrawOptions& drawOptions,
                       QWidget* parent = nullptr);
    ~GraphicsViewWidget() override;

    v3dGraphicsView& View() { return m_view; }
    const v3dGraphicsView& View() const { return m_view; }

    // The next left click in the view, taken by a one-shot handler instead of turning the model.
    struct Click {
        QPoint pixel;
        Qt::KeyboardModifiers modifiers;
        // The point of the first visible relief under the pixel, if any.
        std::optional<utVector3D> worldPoint;
    };
    using ClickHandler = std::function<void(const Click&)>;
    // Arms the handler for the next left click, replacing one armed before, and shows the cursor
    // until the click arrives or the handler is cancelled; the arrow comes back before the handler runs.
    void ArmClickHandler(ClickHandler handler, const QCursor& cursor);
    void CancelClickHandler();
    bool IsClickHandlerArmed() const { return m_clickHandlerId != 0; }

    // The next rectangle dragged with the left button, drawn as a band while it is dragged and taken by
    // a one-shot handler instead of turning the model; its corners on the ground plane z = 0, where the
    // flat picture lies. Arming replaces a handler armed before, as a click handler does, and shows the
    // cursor until the rectangle is drawn or the handler is cancelled. A drag of a few pixels is no
    // rectangle and leaves the handler armed.
    struct Area {
        QRect pixels;
        utVector3D corner;
        utVector3D opposite;
    };
    using AreaHandler = std::function<void(const Area&)>;
    void ArmAreaHandler(AreaHandler handler, const QCursor& cursor);
    bool IsAreaHandlerArmed() const { return static_cast<bool>(m_areaHandler); }

    // The status text of the point under the mouse: "X:%8.4f Y:%8.4f Z:%8.4f", or a blank for none.
    static QString PointText(const std::optional<utVector3D>& point);

Q_SIGNALS:
    // The world point under the mouse as it moves without a drag; none when no relief is there.
    void PointUnderMouse(const std::optional<utVector3D>& point);
    // Something the view commands show may have changed: a paint, a redraw request or a new size.
    void ViewStateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab goes to the trackball (the next constraint axis) while the model is being turned, and
    // otherwise to the main window's next control (Shift+Tab the one before).
    bool focusNextPrevChild(bool next) override;

private:
    // Ends the rectangle being dragged at the pixel and hands it to the area handler; false when no
    // rectangle was being dragged.
    bool FinishArea(QPoint pixel);

    v3dGraphicsView m_view;
    int m_clickHandlerId = 0;
    AreaHandler m_areaHandler;
    // The band of the rectangle being dragged, from the pixel where the drag started.
    QRubberBand* m_band = nullptr;
    QPoint m_bandStart;
    // The modifiers of the press being handled, for the click handler.
    Qt::KeyboardModifiers m_pressModifiers;
};
