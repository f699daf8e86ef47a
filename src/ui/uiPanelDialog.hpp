#pragma once

#include <QColor>
#include <QIcon>
#include <QRect>
#include <QWidget>

#include <vector>

// The base of the task panel's forms. It paints the panel in the colour of the task panel that
// hosts it (labels, check boxes and radio buttons sit on it transparently, edits and lists keep
// their own colours), draws pictures that the form shows, hides and moves by their control id,
// and keeps Enter and Escape inside the panel: they call OnOK and OnCancel, which do nothing
// unless a form gives them work, so a panel is never closed by a key.
class uiPanelDialog : public QWidget {
    Q_OBJECT

public:
    explicit uiPanelDialog(QWidget* parent = nullptr);

    // The colour the panel is painted in: its host's. An invalid colour leaves the panel
    // unpainted, so that whatever lies behind it shows through.
    void SetBackgroundColour(const QColor& colour);

    // Adds a picture drawn from the image file (SVG or raster, usually a resource) into rect, in
    // the order of adding; a file that cannot be read gives a picture that draws nothing.
    void AddPicture(int id, const QString& file, const QRect& rect, bool visible = true);
    // Shows or hides the first picture with that id, repainting its place when asked. Answers
    // whether it was visible before; false, changing nothing, when no picture has the id.
    bool SetPictureVisible(int id, bool visible, bool redraw = true);
    // Moves the first picture with that id by dx, dy; false when no picture has the id.
    bool MovePicture(int id, int dx, int dy);

protected:
    // What Enter and Escape do: nothing here.
    virtual void OnOK() {}
    virtual void OnCancel() {}

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Picture {
        int id;
        QRect rect;
        bool visible;
        QIcon image;
    };

    Picture* FindPicture(int id);

    QColor m_background;
    std::vector<Picture> m_pictures;
};
