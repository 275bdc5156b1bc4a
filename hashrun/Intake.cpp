#include "Intake.h"

#include "DirEnum.h"
#include "PathCodec.h"

#include <set>
#include <utility>

namespace tavrin {

namespace {

bool IsDotOrDotDot(std::string_view name) {
    return name == "." || name == "..";
}

QByteArray Join(const QByteArray& folder, std::string_view name) {
    QByteArray path = folder;
    path.append('/');
    path.append(name.data(), static_cast<qsizetype>(name.size()));
    return path;
}

class TFolderScan {
public:
    TFolderScan(QStringList& list, const TServeEvents& serve) : List_(list), Serve_(serve) {}

    void Scan(const QByteArray& folder) {
        TFolderId id;
        if (!IsFolder(folder, &id) || !Visited_.emplace(id.Device, id.Inode).second)
            return;

        {
            TDirEnum entries(folder);
            std::string_view name;
            TEntryKind kind;
            while (entries.Next(name, kind)) {
                if (name.starts_with('.')) // hidden, and "." and ".." as well
                    continue;
                Serve();
                if (kind != TEntryKind::NotFolder)
                    Scan(Join(folder, name));
            }
        }
        TDirEnum entries(folder);
        std::string_view name;
        TEntryKind kind;
        while (entries.Next(name, kind)) {
            Serve();
            if (IsDotOrDotDot(name) || kind == TEntryKind::Folder)
                continue;
            const QByteArray path = Join(folder, name);
            if (kind == TEntryKind::NotFolder || !IsFolder(path))
                List_.append(PathFromBytes(path));
        }
    }

private:
    void Serve() {
        if (Serve_)
            Serve_();
    }

    QStringList& List_;
    const TServeEvents& Serve_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> Visited_;
};

} // namespace

void AddFolderFiles(const QString& Folder, QStringList& list, const TServeEvents& serve) {
    TFolderScan(list, serve).Scan(PathToBytes(Folder));
}

bool DirectoryExists(const QString& path) {
    return IsFolder(PathToBytes(path));
}

bool FileExists(const QString& path) {
    return ExistsAsNonFolder(PathToBytes(path));
}

void AddCommandLinePaths(TWorkList& work, const QStringList& arguments, const TServeEvents& serve) {
    for (const QString& argument : arguments) {
        std::lock_guard lock(work.FileListLock);
        if (DirectoryExists(argument))
            AddFolderFiles(argument, work.FileList, serve);
        else
            work.FileList.append(argument);
    }
}

} // namespace tavrin
