/*
 * Sizes images by device pixel ratio: DevicePixels rounds a device-independent extent up to whole
 * device pixels. ScaledSurface and DrawnIcon both size their images with it.
 */
#include "gfx/hidpi.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kvr::gfx {

namespace {

int DevicePixels(int Extent, qreal Ratio)
{
    // Example: 15 at ratio 1.5 is 22.5, giving 23; an extent of 0 still gives 1.
    return std::max(1, static_cast<int>(std::ceil(Extent * Ratio)));
}

} // namespace

QImage ScaledSurface(int Width, int Height, qreal Ratio, QImage::Format Format)
{
    // Ratios below 1 are raised to 1.
    Ratio = std::max<qreal>(Ratio, 1.0);
    QImage image(DevicePixels(Width, Ratio), DevicePixels(Height, Ratio), Format);
    image.setDevicePixelRatio(Ratio);
    return image;
}

QIcon DrawnIcon(QSize Size, const std::function<void(QImage& Image, qreal Ratio)>& Draw)
{
    std::vector<qreal> ratios{1.0};
    // Screens are asked only when a GUI application runs; otherwise only the 1x image is drawn.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        for (const QScreen* screen : QGuiApplication::screens())
            ratios.push_back(screen->devicePixelRatio());
    std::sort(ratios.begin(), ratios.end());
    // Screens sharing a ratio get one image.
    ratios.erase(std::unique(ratios.begin(), ratios.end()), ratios.end());
    QIcon icon;
    for (const qreal ratio : ratios) {
        QImage image(DevicePixels(Size.width(), ratio), DevicePixels(Size.height(), ratio), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        Draw(image, ratio);
        // The ratio is set after Draw, so Draw works in device pixels.
        image.setDevicePixelRatio(ratio);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace kvr::gfx
