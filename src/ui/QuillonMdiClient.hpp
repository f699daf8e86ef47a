#pragma once

#include <QImage>
#include <QMdiArea>
#include <QSvgRenderer>

// The main window's work area: the document windows as tabs, and behind them the background
// picture (the program's logo) centred in its natural size on a dark ground, clipped when the area
// is smaller than the picture.
class QuillonMdiClient final : public QMdiArea {
    Q_OBJECT

public:
    explicit QuillonMdiClient(QWidget* parent = nullptr);

    // Draws the SVG file in size behind the document windows. False, changing nothing, when the
    // file cannot be read.
    bool SetBackgroundPicture(const QString& file, QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer m_renderer;
    QSize m_pictureSize;
    QImage m_picture; // drawn for the screen's pixel ratio when first needed
};
