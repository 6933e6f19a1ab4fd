// inkvale-tool verify: what a signed output proves. Prints its audit record
// and the state of its seal as one JSON object.

#include "imaging/OutputEvidence.h"
#include "tool/ToolCommand.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Reads the evidence of exactly one FILE and prints it as one compact JSON line. Any other count
// of positional arguments throws EUsage, which main turns into exit 2. Exit 1 only when a seal is
// present and fails, so an unsealed file exits 0.
int RunVerify(int, char **, const QStringList &mArgs) {
    const QStringList files = TToolArgs(mArgs).Positional();
    if (files.size() != 1)
        throw EUsage();
    const TFileEvidence evidence = ReadFileEvidence(files[0]);

    QJsonObject result;
    result[QStringLiteral("file")] = files[0];
    // An empty record gives "record": null and no "recordPlace" or "recordProblem" keys.
    if (evidence.fRecord.isEmpty()) {
        result[QStringLiteral("record")] = QJsonValue::Null;
    } else {
        QJsonParseError error{};
        const QJsonDocument record = QJsonDocument::fromJson(evidence.fRecord, &error);
        // A parse error and a well-formed top-level array or scalar both leave "record" null and
        // add "recordProblem" below. The parse error's detail is not reported.
        result[QStringLiteral("record")] = record.isObject() ? QJsonValue(record.object()) : QJsonValue::Null;
        result[QStringLiteral("recordPlace")] = evidence.fRecordPlace;
        if (!record.isObject())
            result[QStringLiteral("recordProblem")] = QStringLiteral("The audit record is not valid JSON.");
    }
    QJsonObject seal;
    seal[QStringLiteral("present")] = evidence.fSealed;
    if (evidence.fSealed) {
        seal[QStringLiteral("valid")] = evidence.fSealValid;
        seal[QStringLiteral("coversWholeFile")] = evidence.fCoversWholeFile;
        seal[QStringLiteral("signer")] = evidence.fSigner;
        if (!evidence.fProblem.isEmpty())
            seal[QStringLiteral("problem")] = evidence.fProblem;
    }
    result[QStringLiteral("seal")] = seal;
    // The top-level "valid" follows only the seal. For example, a valid seal that does not cover
    // the whole file gives false and exit 1, and a file with no seal gives true whatever its
    // record holds.
    const bool failed = evidence.fSealed && !(evidence.fSealValid && evidence.fCoversWholeFile);
    result[QStringLiteral("valid")] = !failed;
    ToolOut(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)) + u'\n');
    return failed ? 1 : 0;
}

} // namespace

INKVALE_TOOL_COMMAND("verify", "FILE", akCore, RunVerify);
