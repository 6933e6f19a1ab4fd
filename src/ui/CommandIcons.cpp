/*
 * Gives each window command an icon: the desktop theme's icon under a freedesktop name when the
 * running theme has one, otherwise a vector glyph drawn on a 24-unit grid. kIcons pairs each
 * command with an optional theme name and a glyph, and IconInfo finds a command's row.
 * ThemeCommandIcon asks the theme, while DrawnCommandIcon wraps the glyph in TGlyphIconEngine,
 * which scales DrawGlyph's drawing to any rectangle and pixel ratio. CommandIcon tries the theme
 * first and falls back to the drawn icon. The drawing helpers share the painter's pen and brush,
 * so each sets the brush it fills with.
 */
#include "ui/CommandIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace {

// The shapes we draw in place of a theme icon.
enum TGlyph {
    // Each glyph needs a case in DrawGlyph. The switch has no default, so a glyph without a case
    // paints nothing.
    gyFolder,
    gyPage,
    gyPageAdd,
    gyPageRemove,
    gyDisk,
    gyPrinter,
    gyPen,
    gyForm,
    gyInbox,
    gyLetterA,
    gyLetterT,
    gyLetterH,
    gySliders,
    gyInfo,
    gyDownload,
    gyExit,
    gyUndo,
    gyCopy,
    gyPaste,
    gyCheckbox,
    gyResize,
    gyCross,
    gyEye,
    gyMap,
    gyRedo,
    gyGrid,
};

// One row per command. A null fThemeName means ThemeCommandIcon never asks the theme for that
// command.
struct TCommandIconInfo {
    TCommand fCommand;
    const char *fThemeName; ///< freedesktop icon name; nullptr: always ours
    TGlyph fGlyph;
};

// The assert below compares only the row count with cmCommandCount. IconInfo returns the first row
// listing a command, and DrawnCommandIcon draws gyPage for a command with no row.
constexpr TCommandIconInfo kIcons[] = {
    {cmOpenDocument, "document-open", gyFolder},
    {cmNewMap, "document-new", gyPageAdd},
    {cmOpenMapFile, "document-open", gyMap},
    {cmSaveMapFile, "document-save", gyDisk},
    {cmSaveMapFileAs, "document-save-as", gyDisk},
    {cmSaveAnswerstoFile, "document-save-as", gyForm},
    {cmMonitorDocumentstoSign, nullptr, gyInbox},
    {cmPrepareDocumenttoSign, nullptr, gyForm},
    {cmOpenDocumenttoSign, nullptr, gyPen},
    {cmOpenIncompleteDocumentToSign, nullptr, gyPage},
    {cmPrint, "document-print", gyPrinter},
    {cmDefaultFont, "preferences-desktop-font", gyLetterA},
    {cmSetup, "preferences-system", gySliders},
    {cmAbout, "help-about", gyInfo},
    {cmCheckforUpdate, "system-software-update", gyDownload},
    {cmExit, "application-exit", gyExit},
    {cmBrowseIncompleteDocuments, "folder-open", gyFolder},
    {cmBrowseSignedDocuments, "folder-open", gyFolder},
    {cmUndo, "edit-undo", gyUndo},
    {cmCopy, "edit-copy", gyCopy},
    {cmPaste, "edit-paste", gyPaste},
    {cmAddText, "insert-text", gyLetterT},
    {cmAddHistoryText, nullptr, gyLetterH},
    {cmAddSignature, nullptr, gyPen},
    {cmAddCheckbox, nullptr, gyCheckbox},
    {cmResizeObjects, nullptr, gyResize},
    {cmDeleteObject, "edit-delete", gyCross},
    {cmPreviewGlobalEntry, "document-print-preview", gyEye},
    {cmPreviewTextEntry, "document-print-preview", gyEye},
    {cmPreviewSignatureEntry, "document-print-preview", gyEye},
    {cmDataEntry, nullptr, gyForm},
    {cmPageEntry, nullptr, gyForm},
    {cmAppendAdditionalDocument, "list-add", gyPageAdd},
    {cmRemovePage, "list-remove", gyPageRemove},
    {cmUpdateMapFile, nullptr, gyMap},
    {cmSaveSignedFile, "document-save", gyDisk},
    {cmSaveIncomplete, "document-save-as", gyDisk},
    {cmCancel, "process-stop", gyCross},
    {cmAddaPage, "list-add", gyPageAdd},
    {cmSaveDocument, "document-save", gyDisk},
    {cmDeleteCurrentPage, "edit-delete", gyPageRemove},
    {cmSignDocument, nullptr, gyPen},
    {cmSaveToSign, nullptr, gyDisk},
    {cmExitPreviewMode, nullptr, gyExit},
    {cmCancelAdd, "process-stop", gyCross},
    {cmRedo, "edit-redo", gyRedo},
    {cmSnapToGrid, nullptr, gyGrid},
    {cmAlignLeft, "format-justify-left", gyResize},
    {cmAlignTop, nullptr, gyResize},
    {cmSameWidth, nullptr, gyResize},
    {cmSameHeight, nullptr, gyResize},
    {cmGlobalQuestions, nullptr, gyForm},
    {cmManual, "help-contents", gyInfo},
    {cmPrepareFromTable, nullptr, gyForm},
};
static_assert(std::size(kIcons) == cmCommandCount, "every command has an icon");

// Glyphs are drawn on a 24 x 24 grid and scaled, so they stay sharp at any
// size and device pixel ratio.
constexpr qreal kGrid = 24;
// Colours shared by all glyphs. kInk is the outline drawn by the pen that DrawGlyph sets first.
const QColor kInk(0x2E, 0x34, 0x36);
const QColor kPaper(Qt::white);
const QColor kAccent(0x1F, 0x6F, 0xD1);
const QColor kFolder(0xE8, 0xB0, 0x3A);
const QColor kRed(0xC0, 0x1C, 0x28);
const QColor kGreen(0x26, 0xA2, 0x69);

// A page with its top-right corner cut off at 30% of the width. For a width of 14, fold is 4.2:
// the top edge stops 4.2 short of the right and the cut drops 4.2 down. The outline uses the
// caller's pen, and the brush is left set to kPaper.
void DrawPage(QPainter &p, const QRectF &mRect) {
    const qreal fold = mRect.width() * 0.3;
    QPainterPath page;
    page.moveTo(mRect.topLeft());
    page.lineTo(mRect.right() - fold, mRect.top());
    page.lineTo(mRect.right(), mRect.top() + fold);
    page.lineTo(mRect.bottomRight());
    page.lineTo(mRect.bottomLeft());
    page.closeSubpath();
    p.setBrush(kPaper);
    p.drawPath(page);
}

// One horizontal line per y value, in the current pen.
void DrawLines(QPainter &p, qreal mLeft, qreal mRight, std::initializer_list<qreal> mTops) {
    for (const qreal y : mTops)
        p.drawLine(QPointF(mLeft, y), QPointF(mRight, y));
}

// Drawn at a fixed spot: centre (17.5, 17.5), radius 5.5, so it spans 12 to 23 and overlaps the
// page's lower right. The pen is left white and 2 wide.
void DrawBadge(QPainter &p, const QColor &mColour, bool mPlus) {
    p.setBrush(mColour);
    p.setPen(QPen(kPaper, 1.2));
    p.drawEllipse(QPointF(17.5, 17.5), 5.5, 5.5);
    p.setPen(QPen(kPaper, 2));
    p.drawLine(QPointF(14.8, 17.5), QPointF(20.2, 17.5));
    if (mPlus)
        p.drawLine(QPointF(17.5, 14.8), QPointF(17.5, 20.2));
}

// The font keeps the painter's family and becomes 15 pixels, bold, centred in the same 18 x 18
// card.
void DrawLetter(QPainter &p, const QString &mLetter) {
    p.setBrush(kPaper);
    p.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
    QFont font = p.font();
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kAccent);
    p.drawText(QRectF(3, 3, 18, 18), Qt::AlignCenter, mLetter);
}

// The pen is reset here for every glyph. Cases that change the pen or transform do not restore
// them, and paint's save and restore confine those changes to one call.
void DrawGlyph(QPainter &p, TGlyph mGlyph) {
    p.setPen(QPen(kInk, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (mGlyph) {
    // The back is the same colour darkened to 115%, so the front flap at y 10.5 reads as lying
    // over it.
    case gyFolder: {
        QPainterPath back;
        back.moveTo(2.5, 6);
        back.lineTo(9, 6);
        back.lineTo(11, 8);
        back.lineTo(21.5, 8);
        back.lineTo(21.5, 19.5);
        back.lineTo(2.5, 19.5);
        back.closeSubpath();
        p.setBrush(kFolder.darker(115));
        p.drawPath(back);
        p.setBrush(kFolder);
        p.drawRect(QRectF(2.5, 10.5, 19, 9));
        break;
    }
    case gyPage:
        DrawPage(p, QRectF(5, 2.5, 14, 19));
        DrawLines(p, 8, 16, {10, 13, 16});
        break;
    // One drawing for both glyphs. Add gets a green badge with a plus, and remove gets a red one
    // with only the bar.
    case gyPageAdd:
    case gyPageRemove:
        DrawPage(p, QRectF(3.5, 2.5, 13, 18));
        DrawLines(p, 6.5, 13, {9, 12});
        DrawBadge(p, mGlyph == gyPageAdd ? kGreen : kRed, mGlyph == gyPageAdd);
        break;
    case gyDisk:
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
        p.setBrush(kPaper);
        p.drawRect(QRectF(7, 3.5, 10, 6));
        p.drawRect(QRectF(6.5, 13, 11, 7.5));
        break;
    case gyPrinter:
        p.setBrush(kPaper);
        p.drawRect(QRectF(7, 3, 10, 6));
        p.setBrush(QColor(0xBA, 0xBD, 0xB6));
        p.drawRoundedRect(QRectF(3, 9, 18, 8), 2, 2);
        p.setBrush(kPaper);
        p.drawRect(QRectF(7, 14, 10, 7));
        DrawLines(p, 9, 15, {17, 19});
        break;
    case gyPen: {
        p.drawLine(QPointF(3, 20.5), QPointF(21, 20.5));
        QPainterPath pen;
        pen.moveTo(7, 17);
        pen.lineTo(8, 13);
        pen.lineTo(18, 3);
        pen.lineTo(21, 6);
        pen.lineTo(11, 16);
        pen.closeSubpath();
        p.setBrush(kAccent);
        p.drawPath(pen);
        break;
    }
    // Brush is cleared so the boxes are outlines. Each row has a 3 x 3 box centred on y and a line
    // from x 12 to 17.
    case gyForm:
        DrawPage(p, QRectF(4.5, 2.5, 15, 19));
        p.setBrush(Qt::NoBrush);
        for (const qreal y : {7.0, 12.0, 17.0}) {
            p.drawRect(QRectF(7, y - 1.5, 3, 3));
            p.drawLine(QPointF(12, y), QPointF(17, y));
        }
        break;
    case gyInbox: {
        DrawPage(p, QRectF(7, 2.5, 10, 11));
        QPainterPath tray;
        tray.moveTo(2.5, 12);
        tray.lineTo(8, 12);
        tray.lineTo(9.5, 15);
        tray.lineTo(14.5, 15);
        tray.lineTo(16, 12);
        tray.lineTo(21.5, 12);
        tray.lineTo(21.5, 20.5);
        tray.lineTo(2.5, 20.5);
        tray.closeSubpath();
        p.setBrush(kAccent);
        p.drawPath(tray);
        break;
    }
    case gyLetterA:
        DrawLetter(p, QStringLiteral("A"));
        break;
    case gyLetterT:
        DrawLetter(p, QStringLiteral("T"));
        break;
    case gyLetterH:
        DrawLetter(p, QStringLiteral("H"));
        break;
    case gySliders:
        DrawLines(p, 3, 21, {6, 12, 18});
        p.setBrush(kAccent);
        for (const QPointF &knob : {QPointF(8, 6), QPointF(16, 12), QPointF(10, 18)})
            p.drawEllipse(knob, 2.5, 2.5);
        break;
    // The dot is a single point drawn with the 2.5-wide pen, so its size comes from the pen width
    // and round cap.
    case gyInfo:
        p.setBrush(kAccent);
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.setPen(QPen(kPaper, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        p.drawPoint(QPointF(12, 7));
        break;
    case gyDownload:
        p.setPen(QPen(kAccent, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(12, 3), QPointF(12, 15));
        p.drawPolyline(QPolygonF({QPointF(7, 10.5), QPointF(12, 15.5), QPointF(17, 10.5)}));
        p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 20.5), QPointF(20, 20.5));
        break;
    case gyExit:
        p.setBrush(kPaper);
        p.drawRect(QRectF(3.5, 3, 10, 18));
        p.setPen(QPen(kRed, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(9, 12), QPointF(21, 12));
        p.drawPolyline(QPolygonF({QPointF(17, 8), QPointF(21, 12), QPointF(17, 16)}));
        break;
    // Translating by kGrid and then scaling x by -1 maps x to 24 - x. The undo arrowhead at x 5
    // therefore lands at 19, and the case falls through to draw the same path.
    case gyRedo:
        // The undo arrow, mirrored.
        p.translate(kGrid, 0);
        p.scale(-1, 1);
        [[fallthrough]];
    case gyUndo: {
        p.setPen(QPen(kAccent, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath arc;
        arc.moveTo(6, 10);
        arc.cubicTo(12, 4, 22, 7, 19, 17);
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
        p.drawPolyline(QPolygonF({QPointF(5, 4.5), QPointF(5.5, 10.5), QPointF(11.5, 10)}));
        break;
    }
    case gyCopy:
        DrawPage(p, QRectF(3.5, 2.5, 11, 14));
        DrawPage(p, QRectF(9.5, 7.5, 11, 14));
        break;
    case gyPaste:
        p.setBrush(kFolder);
        p.drawRoundedRect(QRectF(4, 4, 16, 17.5), 2, 2);
        p.setBrush(QColor(0xBA, 0xBD, 0xB6));
        p.drawRect(QRectF(8.5, 2.5, 7, 3.5));
        DrawPage(p, QRectF(8, 9, 10, 12));
        break;
    case gyCheckbox:
        p.setBrush(kPaper);
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        p.setPen(QPen(kGreen, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(7.5, 12), QPointF(10.5, 15.5), QPointF(16.5, 8)}));
        break;
    case gyResize:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kInk, 1.5, Qt::DashLine));
        p.drawRect(QRectF(3.5, 3.5, 17, 17));
        p.setPen(QPen(kAccent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(8, 16), QPointF(16, 8));
        p.drawPolyline(QPolygonF({QPointF(11, 8), QPointF(16, 8), QPointF(16, 13)}));
        p.drawPolyline(QPolygonF({QPointF(8, 11), QPointF(8, 16), QPointF(13, 16)}));
        break;
    case gyCross:
        p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case gyEye: {
        QPainterPath eye;
        eye.moveTo(2.5, 12);
        eye.quadTo(12, 2, 21.5, 12);
        eye.quadTo(12, 22, 2.5, 12);
        p.setBrush(kPaper);
        p.drawPath(eye);
        p.setBrush(kAccent);
        p.drawEllipse(QPointF(12, 12), 3.5, 3.5);
        break;
    }
    case gyMap:
        DrawPage(p, QRectF(4.5, 2.5, 15, 19));
        p.setBrush(QColor(0xC6, 0xDB, 0xF5));
        p.setPen(QPen(kAccent, 1.2));
        p.drawRect(QRectF(7, 7, 10, 3.5));
        p.drawRect(QRectF(7, 13, 6, 3.5));
        break;
    // Pen off so only the fill shows. The 4 x 4 dots sit at 4.5, 9.5, 14.5 and 19.5 on each axis.
    case gyGrid:
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                p.drawEllipse(QPointF(4.5 + x * 5, 4.5 + y * 5), 1.3, 1.3);
        break;
    }
}

// Paints a glyph at whatever size it is asked for; disabled icons fade.
class TGlyphIconEngine : public QIconEngine {
public:
    explicit TGlyphIconEngine(TGlyph mGlyph) : fGlyph(mGlyph) {}

    // Draws in the largest centred square. For a 32 x 24 rectangle, side is 24, the origin moves 4
    // right and the scale is 1. Only Disabled fades, to 0.4 opacity, and the state is ignored.
    void paint(QPainter *mPainter, const QRect &mRect, QIcon::Mode mMode, QIcon::State) override {
        mPainter->save();
        mPainter->setRenderHint(QPainter::Antialiasing);
        const qreal side = std::min(mRect.width(), mRect.height());
        mPainter->translate(mRect.x() + (mRect.width() - side) / 2, mRect.y() + (mRect.height() - side) / 2);
        mPainter->scale(side / kGrid, side / kGrid);
        constexpr qreal kDisabledOpacity = 0.4;
        if (mMode == QIcon::Disabled)
            mPainter->setOpacity(kDisabledOpacity);
        DrawGlyph(*mPainter, fGlyph);
        mPainter->restore();
    }

    // Plain pixmaps use a scale of 1.
    QPixmap pixmap(const QSize &mSize, QIcon::Mode mMode, QIcon::State mState) override {
        return scaledPixmap(mSize, mMode, mState, 1.0);
    }

    // The pixmap is mSize times mScale in device pixels and then marked with that ratio, so it
    // lays out at mSize. For example, 16 x 16 at 2.0 gives 32 x 32 pixels with ratio 2. The
    // painter's block ends before the ratio is set and the pixmap is returned.
    QPixmap scaledPixmap(const QSize &mSize, QIcon::Mode mMode, QIcon::State mState, qreal mScale) override {
        QPixmap pixmap(mSize * mScale);
        pixmap.fill(Qt::transparent);
        {
            QPainter p(&pixmap);
            paint(&p, QRect(QPoint(0, 0), pixmap.size()), mMode, mState);
        }
        pixmap.setDevicePixelRatio(mScale);
        return pixmap;
    }

    // The glyph is the engine's only state, so a copy needs nothing else.
    QIconEngine *clone() const override { return new TGlyphIconEngine(fGlyph); }

private:
    TGlyph fGlyph;
};

} // namespace

namespace {

// Linear scan over the table, returning the first row for the command, or null.
const TCommandIconInfo *IconInfo(TCommand mCommand) {
    for (const TCommandIconInfo &info : kIcons)
        if (info.fCommand == mCommand)
            return &info;
    return nullptr;
}

} // namespace

// A command with no row draws gyPage, so the icon is never null.
QIcon DrawnCommandIcon(TCommand mCommand) {
    const TCommandIconInfo *info = IconInfo(mCommand);
    return QIcon(new TGlyphIconEngine(info ? info->fGlyph : gyPage));
}

// Returns a null icon when the command has no row or no theme name, when the theme name is empty
// or "hicolor", or when the theme lacks the icon.
QIcon ThemeCommandIcon(TCommand mCommand) {
    const TCommandIconInfo *info = IconInfo(mCommand);
    if (!info || !info->fThemeName)
        return {};
    // Without a desktop the theme is the freedesktop fallback, which holds
    // programs' own icons and none of the standard ones: the lookup would walk
    // every folder of it to find nothing.
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor"))
        return {};
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(info->fThemeName));
    return icon.isNull() ? QIcon() : icon;
}

// The drawn icon is never null, so neither is the result. The theme is asked again on every call.
QIcon CommandIcon(TCommand mCommand) {
    const QIcon theme = ThemeCommandIcon(mCommand);
    return theme.isNull() ? DrawnCommandIcon(mCommand) : theme;
}
