#include "ui/AppSetup.h"

#include "imaging/VectorPage.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QFile>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include <fontconfig/fontconfig.h>

#include <future>

namespace {

// The font configuration being read on a worker (StartFontSetUp).
std::future<void> &FontSetUp() {
    static std::future<void> setUp;
    return setUp;
}

// Double chevron of a bar that has more than it can show: drawn, because the
// style's own is a picture file whose reading loads every image format plugin
// while the first window is built.
QIcon ExtensionIcon(bool mDown) {
    QIcon icon;
    for (int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(side / 16.0, side / 16.0);
        if (mDown) {
            p.translate(16, 0);
            p.rotate(90);
        }
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (qreal x : {4.0, 8.5})
            p.drawPolyline(QPolygonF({QPointF(x, 4.5), QPointF(x + 3.5, 8), QPointF(x, 11.5)}));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The program's icon in the sizes windows use, from plain pixels in the
// resources (packaging/icons/render): an image reader, even one told the
// format, first looks through every image format plugin of the machine.
QIcon WindowIcon() {
    QFile file(QStringLiteral(":/icons/inkvale-window.rgba"));
    const QByteArray pixels = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QIcon icon;
    qsizetype at = 0;
    for (int size : {16, 32, 48, 64}) {
        const qsizetype bytes = qsizetype(size) * size * 4;
        if (at + bytes > pixels.size())
            break;
        const QImage image(reinterpret_cast<const uchar *>(pixels.constData() + at), size, size, size * 4,
                           QImage::Format_RGBA8888);
        icon.addPixmap(QPixmap::fromImage(image));
        at += bytes;
    }
    return icon;
}

// Set on the buttons MakeFlatBarButton makes.
const char *const kFlatBarButton = "inkvaleFlatBarButton";

bool IsFlatBarButton(const QWidget *mWidget) {
    return mWidget && mWidget->property(kFlatBarButton).toBool();
}

class TInkvaleStyle : public QProxyStyle {
public:
    QSize sizeFromContents(ContentsType mType, const QStyleOption *mOption, const QSize &mContents,
                           const QWidget *mWidget) const override {
        // The caption with 6 pixels beside it and 2 above and below, and the
        // 3 pixels a tool button's contents are short of what it draws.
        if (mType == CT_ToolButton && IsFlatBarButton(mWidget))
            return mContents + QSize(15, 7);
        return QProxyStyle::sizeFromContents(mType, mOption, mContents, mWidget);
    }

    void drawComplexControl(ComplexControl mControl, const QStyleOptionComplex *mOption, QPainter *mPainter,
                            const QWidget *mWidget) const override {
        const auto *button = qstyleoption_cast<const QStyleOptionToolButton *>(mOption);
        if (mControl == CC_ToolButton && button && IsFlatBarButton(mWidget)) {
            if ((button->state & State_MouseOver) && (button->state & State_Enabled))
                mPainter->fillRect(button->rect, QColor(255, 255, 255, 40));
            QStyleOptionToolButton label = *button;
            label.rect = button->rect.adjusted(6, 2, -6, -2);
            drawControl(CE_ToolButtonLabel, &label, mPainter, mWidget);
            return;
        }
        QProxyStyle::drawComplexControl(mControl, mOption, mPainter, mWidget);
    }

    QIcon standardIcon(StandardPixmap mIcon, const QStyleOption *mOption, const QWidget *mWidget) const override {
        if (mIcon == SP_ToolBarHorizontalExtensionButton || mIcon == SP_ToolBarVerticalExtensionButton)
            return ExtensionIcon(mIcon == SP_ToolBarVerticalExtensionButton);
        return QProxyStyle::standardIcon(mIcon, mOption, mWidget);
    }
};

} // namespace

void SetUpApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Inkvale"));
    QCoreApplication::setOrganizationName(QStringLiteral("Brenwick"));
    QGuiApplication::setDesktopFileName(QStringLiteral("inkvale"));
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QApplication::setStyle(new TInkvaleStyle);
        // The program's own icon for every window, from the resources (no
        // icon-theme lookup before the first paint); the installed desktop
        // entry names the same drawing in the hicolor theme.
        Q_INIT_RESOURCE(AppIcon); // the resources of a static library are linked in by hand
        QApplication::setWindowIcon(WindowIcon());
    }
    // Two readings of the configuration at once would both run to the end:
    // the first font asked for waits for the worker's.
    if (FontSetUp().valid())
        FontSetUp().wait();
    EnsureFieldFonts();
}

void StartFontSetUp() {
    if (!FontSetUp().valid())
        FontSetUp() = std::async(std::launch::async, [] { FcInit(); });
}

void MakeFlatBarButton(QToolButton *mButton, const QColor &mColour) {
    mButton->setProperty(kFlatBarButton, true);
    QPalette palette = mButton->palette();
    palette.setColor(QPalette::ButtonText, mColour);
    QColor greyed = mColour;
    greyed.setAlpha(110);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, greyed);
    mButton->setPalette(palette);
    mButton->setAttribute(Qt::WA_Hover);
    QFont bold = mButton->font();
    bold.setBold(true);
    mButton->setFont(bold);
}

void SetTextColour(QWidget *mWidget, const QColor &mColour) {
    QPalette palette = mWidget->palette();
    palette.setColor(QPalette::WindowText, mColour);
    palette.setColor(QPalette::Text, mColour);
    palette.setColor(QPalette::ButtonText, mColour);
    mWidget->setPalette(palette);
}
