#pragma once

// A small document for the data-entry and signing tests: white pages at
// 100 DPI held in a document with its fields, shown through a window without
// a screen, answered by a scripted person.

#include "ScriptedUi.h"
#include "TestSupport.h"
#include "workflow/document/DocumentWindow.h"
#include "workflow/window/MainSettings.h"
#include "workflow/document/SignDocument.h"

#include <QImage>

#include <functional>
#include <map>

struct TRoadFixture {
    static constexpr int kDpi = 100;

    TScratchDir fDir;
    TScriptedUi fUi;
    TSignDocument fDoc;
    THeadlessWindow fWindow{fDoc, umPrepare};
    TMainSettings fSettings = TMainSettings::Defaults(fDir.Path());

    /// `mPages` white pages of 400 x 300 pixels in `mFormat`.
    explicit TRoadFixture(int mPages = 1, QImage::Format mFormat = QImage::Format_Grayscale8);

    /// A field on page `mPage` (0: global) at `mRect` inches.
    TSignObject &AddField(int mPage, TSignObjType mType, const QString &mName, TFloatRect mRect = {0.1, 0.1, 2.5, 0.6});
    /// Dark pixels (grey below 128) of page `mIndex` inside `mRect` inches.
    int DarkPixels(int mIndex, TFloatRect mRect) const;
    /// Texts of the page view's objects, in object order.
    QStringList ObjectTexts() const;
};

/// Dark pixels (grey below 128) of `mPage` inside `mRect` inches, at the
/// page's own resolution.
int DarkPixels(const TPage &mPage, TFloatRect mRect);

/// Calls `mInput(name, key, value)` for each "key=value" line of an input of
/// a question form's script (the lines after its "Name=", up to the next
/// control).
void ForEachInputLine(const QStringList &mScript,
                      const std::function<void(const QString &, const QString &, const QString &)> &mInput);

/// A person who answers a question form by its captions: each input whose
/// caption is a key gets the value (the history list of a history field
/// too, lines joined by CR LF). The control names come from the script, as
/// the wizard window reads them.
std::function<bool(const TWizardRequest &, TWizardAnswers &)>
AnswerByCaption(const std::map<QString, QString> &mValues);
