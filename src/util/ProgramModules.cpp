// Finding and opening the program's modules (libinkvale-pdf.so, ...).
#include "util/ProgramModules.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace {

// The folder of the running program, from the kernel (no application object
// is needed).
QString ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return {};
    return QFileInfo(QFile::decodeName(QByteArray(path, int(length)))).absolutePath();
}

// The folders the dynamic loader searches for the program's libraries (its
// run path first). Asked for here and the module loaded by its full path:
// a loader that stands in for dlopen (the address sanitiser's) would search
// for the caller it is, not for the program.
QStringList LibraryFolders() {
    void *self = dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size;
    if (!self || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0)
        return {};
    std::vector<char> buffer(size.dls_size);
    auto *info = reinterpret_cast<Dl_serinfo *>(buffer.data());
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, info) != 0 || dlinfo(self, RTLD_DI_SERINFO, info) != 0)
        return {};
    QStringList folders;
    for (unsigned i = 0; i < info->dls_cnt; ++i)
        folders << QFile::decodeName(info->dls_serpath[i].dls_name);
    return folders;
}

} // namespace

void *ProgramModuleEntry(const char *mFileName, const char *mEntry, QString &mProblem) {
    // Beside the program (the build tree), where the package puts it, then in
    // the library folders (a build's own programs find it through their run
    // path).
    const QString folder = ProgramFolder();
    QStringList folders;
    if (!folder.isEmpty())
        folders << folder << folder + QStringLiteral("/../lib/inkvale/modules");
    folders << LibraryFolders();
    void *module = nullptr;
    for (const QString &f : folders) {
        const QString candidate = f + u'/' + QLatin1String(mFileName);
        // A path that is not there is skipped quietly; a file that is there
        // and cannot be loaded is the problem to report.
        if (!QFile::exists(candidate))
            continue;
        module = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (module)
            break;
        if (mProblem.isEmpty())
            mProblem = QString::fromLocal8Bit(dlerror());
    }
    if (!module) {
        if (mProblem.isEmpty())
            mProblem = QStringLiteral("%1 was not found beside the program or in ../lib/inkvale/modules.")
                           .arg(QLatin1String(mFileName));
        return nullptr;
    }
    void *entry = dlsym(module, mEntry);
    if (!entry)
        mProblem = QStringLiteral("%1 is not Inkvale's module.").arg(QLatin1String(mFileName));
    return entry;
}
