#pragma once
// Pictures drawn for the screen at its device pixel ratio, so that a scaled display shows them
// as sharp as the styled controls beside them instead of enlarging a 1x drawing.

#include <QIcon>
#include <QImage>
#include <QSize>

#include <functional>

namespace kvr::gfx {

// An image of Width x Height device-independent pixels with Ratio device pixels to each: a
// painter on it draws in device-independent coordinates at the full resolution.
QImage ScaledSurface(int Width, int Height, qreal Ratio, QImage::Format Format = QImage::Format_ARGB32_Premultiplied);

// An icon of Size device-independent pixels drawn once for every pixel ratio of the screens
// (and 1): Draw paints on a transparent image in device pixels, Ratio of them to each of Size's.
QIcon DrawnIcon(QSize Size, const std::function<void(QImage& Image, qreal Ratio)>& Draw);

} // namespace kvr::gfx
