#include "ui/GraphicsViewWidget.hpp"

#include "view3d/v3dScene.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QRubberBand>
#include <QWheelEvent>

GraphicsViewWidget::GraphicsViewWidget(v3dScene& scene, v3dPreviewSettings& previewSettings,
                                       v3dDrawOptions& drawOptions, QWidget* parent)
    : QWidget(parent)
    , m_view(scene, previewSettings, drawOptions)
{
    setAccessibleName(QStringLiteral("3-D view"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // The right button zooms.
    setContextMenuPolicy(Qt::NoContextMenu);
    setCursor(Qt::ArrowCursor);

    m_view.SetRepaintHandler([this] {
        update();
        Q_EMIT ViewStateChanged();
    });
    m_view.SetRectRepaintHandler([this](const QRect& rect) { update(rect); });
    m_view.SetPointReportHandler([this](const std::optional<utVector3D>& point) { Q_EMIT PointUnderMouse(point); });
    m_view.OnInitialUpdate();
}

GraphicsViewWidget::~GraphicsViewWidget() = default;

void GraphicsViewWidget::ArmClickHandler(ClickHandler handler, const QCursor& cursor)
{
    CancelClickHandler();
    m_clickHandlerId = m_view.AddMouseHandler(
        [this, handler = std::move(handler)](v3dGraphicsView& view, Qt::MouseButtons, QPoint pixel) {
            // The handler may arm a new one, so it runs from a copy once this one is gone.
            const ClickHandler taken = handler;
            const Click click{pixel, m_pressModifiers, view.Scene().PickPoint(pixel.x(), pixel.y())};
            CancelClickHandler();
            taken(click);
            return true;
        });
    setCursor(cursor);
}

void GraphicsViewWidget::ArmAreaHandler(AreaHandler handler, const QCursor& cursor)
{
    CancelClickHandler();
    m_areaHandler = std::move(handler);
    m_clickHandlerId = m_view.AddMouseHandler([this](v3dGraphicsView&, Qt::MouseButtons, QPoint pixel) {
        m_bandStart = pixel;
        if (!m_band)
            m_band = new QRubberBand(QRubberBand::Rectangle, this);
        m_band->setGeometry(QRect(pixel, QSize()));
        m_band->show();
        return true;
    });
    setCursor(cursor);
}

void GraphicsViewWidget::CancelClickHandler()
{
    if (m_band)
        m_band->hide();
    m_areaHandler = nullptr;
    if (m_clickHandlerId == 0)
        return;
    m_view.RemoveMouseHandler(m_clickHandlerId);
    m_clickHandlerId = 0;
    setCursor(Qt::ArrowCursor);
}

bool GraphicsViewWidget::FinishArea(QPoint pixel)
{
    if (!m_band || !m_band->isVisible())
        return false;
    m_band->hide();
    const QRect pixels = QRect(m_bandStart, pixel).normalized();
    constexpr int kSmallestSide = 4;
    const std::optional<utVector3D> corner = m_view.GroundPointUnderPixel(pixels.left(), pixels.top());
    const std::optional<utVector3D> opposite = m_view.GroundPointUnderPixel(pixels.right(), pixels.bottom());
    if (pixels.width() < kSmallestSide || pixels.height() < kSmallestSide || !corner || !opposite)
        return true;
    // The handler may arm a new one, so it runs from a copy once this one is gone.
    const AreaHandler taken = m_areaHandler;
    CancelClickHandler();
    taken({pixels, *corner, *opposite});
    return true;
}

QString GraphicsViewWidget::PointText(const std::optional<utVector3D>& point)
{
    if (!point)
        return QStringLiteral(" ");
    return QString::asprintf("X:%8.4f Y:%8.4f Z:%8.4f", point->x, point->y, point->z);
}

void GraphicsViewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_view.Paint(painter);
    Q_EMIT ViewStateChanged();
}

void GraphicsViewWidget::resizeEvent(QResizeEvent* event)
{
    // Every real size change refits the view: a view that spans its main window's width is normal
    // here, not a maximised child reporting the frame's size.
    m_view.Resize(event->size().width(), event->size().height());
    Q_EMIT ViewStateChanged();
}

void GraphicsViewWidget::mousePressEvent(QMouseEvent* event)
{
    m_pressModifiers = event->modifiers();
    m_view.MousePress(event->button(), event->modifiers(), event->position().toPoint());
}

void GraphicsViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && FinishArea(event->position().toPoint()))
        return;
    m_view.MouseRelease(event->button(), event->position().toPoint());
}

void GraphicsViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_band && m_band->isVisible()) {
        m_band->setGeometry(QRect(m_bandStart, event->position().toPoint()).normalized());
        return;
    }
    m_view.MouseMove(event->buttons(), event->modifiers(), event->position().toPoint());
}

void GraphicsViewWidget::wheelEvent(QWheelEvent* event)
{
    // Sideways scrolling, and the empty events that open and close a touchpad gesture, do not zoom.
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    m_view.MouseWheel(delta, event->position().toPoint());
}

void GraphicsViewWidget::keyPressEvent(QKeyEvent* event)
{
    if (!m_view.KeyPress(event->key(), event->modifiers().testFlag(Qt::KeypadModifier)))
        QWidget::keyPressEvent(event);
}

bool GraphicsViewWidget::focusNextPrevChild(bool next)
{
    if (m_view.Trackball().IsDragging())
        return false;
    // The view's sub-window would keep Tab to itself: the focus moves on along the main window's chain,
    // past the frames that hold the view.
    for (QWidget* candidate = next ? nextInFocusChain() : previousInFocusChain(); candidate != this;
         candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain()) {
        if (candidate->window() == window() && candidate->isVisible() && candidate->isEnabled() &&
            (candidate->focusPolicy() & Qt::TabFocus) && !candidate->isAncestorOf(this) && !candidate->focusProxy()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}
