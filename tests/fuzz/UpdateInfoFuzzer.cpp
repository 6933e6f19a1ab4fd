// Fuzzes the update information file and its signature check: no crash on
// any bytes; a signature from the input itself never passes; a file that is
// read names only paths inside the program folder and reads back the same
// after being written again.

#include "util/InkvaleError.h"
#include "util/UpdateInfo.h"
#include "util/UpdateSignature.h"

#include <cstdint>
#include <cstdlib>

namespace {

// A signature file's text is Base64 of 64 bytes: 88 characters.
constexpr size_t cSignatureTextSize = 88;

void CheckRead(const TUpdateInfo &mInfo) {
    for (const TUpdateFile &file : mInfo.fFiles)
        if (!UpdatePathProblem(file.fPath).isEmpty() || file.fSize < 0 || file.fSha256.size() != cSha256Size)
            abort();
    const TUpdateInfo again = ParseUpdateInfo(WriteUpdateInfo(mInfo));
    if (again.fVersion != mInfo.fVersion || again.fFiles.size() != mInfo.fFiles.size())
        abort();
    for (qsizetype i = 0; i < again.fFiles.size(); ++i)
        if (again.fFiles[i].fPath != mInfo.fFiles[i].fPath || again.fFiles[i].fSize != mInfo.fFiles[i].fSize ||
            again.fFiles[i].fSha256 != mInfo.fFiles[i].fSha256)
            abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *mData, size_t mSize) {
    static const TEd25519KeyPair key = GenerateEd25519Key();
    const QByteArray input(reinterpret_cast<const char *>(mData), qsizetype(mSize));

    // Signed by the publisher: the parser behind the check sees every input.
    try {
        CheckRead(
            ReadSignedUpdateInfo(input, EncodeSignatureFile(SignEd25519(key.fPrivatePem, input)), key.fPublicPem));
    } catch (const EInkvale &) {
    }

    // A signature the input brings along is not the publisher's.
    const QByteArray signature = input.left(qsizetype(cSignatureTextSize));
    const QByteArray rest = input.mid(qsizetype(cSignatureTextSize));
    try {
        ReadSignedUpdateInfo(rest, signature, key.fPublicPem);
        abort();
    } catch (const EInkvale &) {
    }
    return 0;
}
