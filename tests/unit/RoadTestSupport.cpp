#include "RoadTestSupport.h"

#include "util/CodePage.h"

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
    TSignObject &ref = *o;
    fDoc.fItemManager.ObjList().push_back(std::move(o));
    return ref;
}

int TRoadFixture::DarkPixels(int mIndex, TFloatRect mRect) const {
    const QImage image = fDoc.fPages.Page(mIndex).Image().convertToFormat(QImage::Format_Grayscale8);
    const int dpi = fDoc.fPages.Page(mIndex).fDpiX;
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

std::function<bool(const TWizardRequest &, TWizardAnswers &)>
AnswerByCaption(const std::map<QString, QString> &mValues) {
    return [mValues](const TWizardRequest &mRequest, TWizardAnswers &mAnswers) {
        QString name;
        for (const QString &line : mRequest.fScript) {
            const QString t = line.trimmed();
            if (t.startsWith(u'*'))
                name.clear();
            else if (t.startsWith(QStringLiteral("Name=")))
                name = t.mid(5);
            else if (t.startsWith(QStringLiteral("Caption=")) && !name.isEmpty()) {
                QString caption = t.mid(8);
                caption.remove(QStringLiteral("  (Alt+Down for History)"));
                const auto it = mValues.find(caption);
                if (it != mValues.end()) {
                    mAnswers.SetValue(name, it->second);
                    mAnswers.SetSelection(name, it->second + QStringLiteral("\r\nParis"));
                }
            }
        }
        return true;
    };
}
