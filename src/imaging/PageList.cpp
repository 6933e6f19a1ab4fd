#include "imaging/PageList.h"

int TPage::BitsPerPixel() const {
    switch (fImage.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Grayscale8:
    case QImage::Format_Indexed8:
    case QImage::Format_Alpha8:
        return 8;
    case QImage::Format_Grayscale16:
        return 16;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGB32:
        return 24;
    case QImage::Format_Invalid:
        return 0;
    default:
        return fImage.hasAlphaChannel() ? 32 : 24;
    }
}
