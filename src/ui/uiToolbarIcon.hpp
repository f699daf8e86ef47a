#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

// The grey form of a toolbar picture: every pixel whose colour differs from the top-left pixel's
// takes the grey level trunc(255 * ((0.299 R + 0.587 G + 0.114 B) / 255)^0.9), keeping its alpha;
// pixels of the top-left colour (the background) stay as they are.
QImage GreyToolbarImage(const QImage& coloured);

// The SVG file drawn at size on a transparent ground.
QImage RenderSvg(const QString& file, QSize size);

// A toolbar icon drawn from the SVG file at size: grey normally (QIcon::Normal) and in colour
// under the pointer (QIcon::Active), which an auto-raised QToolButton, as every toolbar button
// is, shows while hovered.
QIcon ToolbarIcon(const QString& file, QSize size);
