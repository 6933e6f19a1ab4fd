// Fuzzes the wizard script language and the run state: no crash or hang on
// any script, with default answers, jump conditions and a user who presses
// Next, Previous or a button in turn.

#include "util/CodePage.h"
#include "wizard/NameValueLines.h"
#include "wizard/WizardRunState.h"

#include <cstdint>

namespace {

class TFuzzHost : public IWizardRunHost {
public:
    explicit TFuzzHost(const uint8_t *mData, size_t mSize) : fData(mData), fSize(mSize) {}
    bool CreateObject(TWizObject *mObj) override { return mObj->ObjType != woShape; }
    void WaitForUser(TWizardRunState &mRun) override {
        // A bounded number of waits, so a script that jumps in circles ends.
        if (++fWaits > 64) {
            mRun.CancelClick();
            return;
        }
        const uint8_t choice = fSize ? fData[fWaits % fSize] : 0;
        switch (choice % 4) {
        case 0:
        case 1:
            mRun.ButtonClick(nullptr);
            break;
        case 2:
            mRun.BackClick();
            break;
        default:
            for (TWizObject *obj : mRun.RequiredList())
                if (obj->ObjType == woButt) {
                    mRun.ButtonClick(obj);
                    return;
                }
            mRun.ButtonClick(nullptr);
        }
    }

private:
    const uint8_t *fData;
    size_t fSize;
    int fWaits = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *mData, size_t mSize) {
    const QString text = FromCodePage(QByteArray(reinterpret_cast<const char *>(mData), qsizetype(mSize)));
    TFuzzHost host(mData, mSize);
    TWizardRunState run(&host);
    run.WizardCodes = SplitScriptLines(text);
    run.DefValues = {QStringLiteral("a=1`nl`2"), QStringLiteral("b=x")};
    run.Execute();
    QStringList all;
    run.GetAllValues(all);
    run.Container().ObjectsToCodes();
    run.ExpandVars(text.left(200));
    return 0;
}
