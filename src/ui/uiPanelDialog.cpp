/*
 * Provides the base widget for task panel forms. It paints a background colour, then the pictures
 * in the order they were added; each picture is found by the first entry with its id. Pictures
 * live in a vector and are only ever added. Show, hide and move repaint just the affected
 * rectangles. The widget takes Enter and Escape for itself and turns them into the virtual OnOK
 * and OnCancel.
 */
#include "ui/uiPanelDialog.hpp"

#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

uiPanelDialog::uiPanelDialog(QWidget* parent)
    : QWidget(parent)
{
}

void uiPanelDialog::SetBackgroundColour(const QColor& colour)
{
    // Setting the same colour again causes no repaint.
    if (colour == m_background)
        return;
    m_background = colour;
    update();
}

void uiPanelDialog::AddPicture(int id, const QString& file, const QRect& rect, bool visible)
{
    QIcon image;
    // A missing file leaves the icon null. Such a picture is kept but never painted.
    if (QFileInfo::exists(file))
        image.addFile(file, rect.size());
    m_pictures.push_back({id, rect, visible, image});
    // Only the new picture's rectangle is repainted.
    update(rect);
}

uiPanelDialog::Picture* uiPanelDialog::FindPicture(int id)
{
    const auto found = std::find_if(m_pictures.begin(), m_pictures.end(), [id](const Picture& p) { return p.id == id; });
    // The pointer points into m_pictures, so adding a picture can invalidate it.
    return found == m_pictures.end() ? nullptr : &*found;
}

bool uiPanelDialog::SetPictureVisible(int id, bool visible, bool redraw)
{
    Picture* picture = FindPicture(id);
    if (!picture)
        return false;
    const bool previous = picture->visible;
    picture->visible = visible;
    if (redraw)
        update(picture->rect);
    return previous;
}

bool uiPanelDialog::MovePicture(int id, int dx, int dy)
{
    Picture* picture = FindPicture(id);
    if (!picture)
        return false;
    // Both the old and the new rectangle are repainted, so no copy is left behind at the old
    // place.
    update(picture->rect);
    picture->rect.translate(dx, dy);
    update(picture->rect);
    return true;
}

void uiPanelDialog::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_background.isValid())
        painter.fillRect(event->rect(), m_background);
    for (const Picture& picture : m_pictures) {
        // Pictures are painted in the order they were added, so later ones cover earlier ones.
        if (picture.visible && !picture.image.isNull())
            picture.image.paint(&painter, picture.rect);
    }
}

void uiPanelDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnOK();
        break;
    case Qt::Key_Escape:
        OnCancel();
        break;
    default:
        // Other keys go to QWidget, which ignores them, so they travel on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepting the key stops Enter and Escape from reaching a parent, such as a dialog's default
    // or cancel button.
    event->accept();
}
