/*
 * Builds a small in-memory document of white pages for the data-entry and signing tests, and adds
 * helpers that count dark pixels, list the page view's texts and answer question forms. The
 * TRoadFixture constructor appends the pages and points the map folder into the scratch folder.
 * AddField then pushes fields into the item manager's list. ForEachInputLine walks a wizard
 * script, tracking the current control's name, and AnswerByCaption uses it to match caption lines
 * against the given values.
 */
#include "RoadTestSupport.h"

#include "util/CodePage.h"

// 400 x 300 pixels at kDpi makes each page 4 x 3 inches.
TRoadFixture::TRoadFixture(int mPages, QImage::Format mFormat) {
    for (int i = 0; i < mPages; ++i) {
        QImage image(400, 300, mFormat);
        image.fill(Qt::white);
        fDoc.fPages.Append(TPage(image, kDpi, kDpi));
    }
    fSettings.fMapFileFolder = fDir.File("Map");
}

TSignObject &TRoadFixture::AddField(int mPage, TSignObjType mType, const QString &mName, TFloatRect mRect) {
    auto o = std::make_unique<TSignObject>();
    o->fPage = mPage;
    o->fObjType = mType;
    o->fName = mName;
    o->fRect = mRect;
    // The reference stays valid after push_back, since the object is held by the unique_ptr and
    // does not move if the list grows.
    TSignObject &ref = *o;
    fDoc.fItemManager.ObjList().push_back(std::move(o));
    return ref;
}

int TRoadFixture::DarkPixels(int mIndex, TFloatRect mRect) const {
    return ::DarkPixels(fDoc.fPages.Page(mIndex), mRect);
}

int DarkPixels(const TPage &mPage, TFloatRect mRect) {
    // Converting to Grayscale8 lets one threshold work for any page format. Both axes are scaled
    // by fDpiX. Bounds are truncated and clipped to the image: {0.1, 0.1, 2.5, 0.6} at 100 DPI
    // counts x 10 to 249 and y 10 to 59.
    const QImage image = mPage.Image().convertToFormat(QImage::Format_Grayscale8);
    const double dpi = mPage.fDpiX;
    int dark = 0;
    for (int y = int(mRect.Top * dpi); y < int(mRect.Bottom * dpi) && y < image.height(); ++y)
        for (int x = int(mRect.Left * dpi); x < int(mRect.Right * dpi) && x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

QStringList TRoadFixture::ObjectTexts() const {
    QStringList texts;
    for (int i = 0; i < fDoc.fPageView.ObjectsCount(); ++i)
        texts << fDoc.fPageView.Obj(fDoc.fPageView.GetObjFromIndex(i)).fText;
    return texts;
}

void ForEachInputLine(const QStringList &mScript,
                      const std::function<void(const QString &, const QString &, const QString &)> &mInput) {
    QString name;
    // A line starting with '*' opens a new control and clears the name, so header lines and
    // anything before a control's "Name=" are skipped. The "Name=" line itself is not passed on.
    // For example, "  Caption=Object Width" after "Name=edtWidth" gives ("edtWidth", "Caption",
    // "Object Width"). The test eq > 0 drops lines that begin with '='.
    for (const QString &line : mScript) {
        const QString t = line.trimmed();
        if (t.startsWith(u'*'))
            name.clear();
        else if (t.startsWith(QStringLiteral("Name=")))
            name = t.mid(5);
        else if (const qsizetype eq = t.indexOf(u'='); eq > 0 && !name.isEmpty())
            mInput(name, t.left(eq), t.mid(eq + 1));
    }
}

std::function<bool(const TWizardRequest &, TWizardAnswers &)>
AnswerByCaption(const std::map<QString, QString> &mValues) {
    // mValues is captured by value, so the returned answerer outlives the caller's map. The
    // history hint is removed before lookup. A match sets the value and a selection of the value
    // plus a CR LF "Paris" line. The form is always accepted.
    return [mValues](const TWizardRequest &mRequest, TWizardAnswers &mAnswers) {
        ForEachInputLine(mRequest.fScript, [&](const QString &mName, const QString &mKey, const QString &mValue) {
            if (mKey != QStringLiteral("Caption"))
                return;
            QString caption = mValue;
            caption.remove(QStringLiteral("  (Alt+Down for History)"));
            const auto it = mValues.find(caption);
            if (it != mValues.end()) {
                mAnswers.SetValue(mName, it->second);
                mAnswers.SetSelection(mName, it->second + QStringLiteral("\r\nParis"));
            }
        });
        return true;
    };
}
