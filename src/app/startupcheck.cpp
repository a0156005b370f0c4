/*
 * Works out the program's folders, makes sure the configuration names a data file, and tests
 * whether that file exists. StartupFolders::current supplies the folders and checkDataFile does
 * the rest: it settles the configuration path, writes a default entry if there is none, reads the
 * entry back and tests the path. The remaining functions build the message texts, which share
 * quotedPath for showing a path.
 */
#include "app/startupcheck.h"

#include "app/profilefile.h"
#include "common/failure.h"
#include "common/platform.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tervano::app {

namespace {
const QString pathSection = QStringLiteral("Path");
const QString tableKey = QStringLiteral("Arrec");
const QString indexKey = QStringLiteral("Indice");

// In the system's own notation, as the user reads and writes paths there
// ("C:\Tervano\arrec.dbf" on Windows).
QString inFolder(const QString& folder, QStringView fileName)
{
    return QDir::toNativeSeparators(QDir(folder).filePath(fileName.toString()));
}

} // namespace

// Cuts the path at its last slash: "/opt/app/prog" gives "/opt/app". For "/prog" the cut would
// leave nothing, so the root "/" is put in by hand. A path without a slash has no folder to give.
std::optional<QString> executableFolderFromPath(const QByteArray& executablePath)
{
    const qsizetype slash = executablePath.lastIndexOf('/');
    if (slash < 0)
        return std::nullopt;
    const QByteArray folder = slash == 0 ? QByteArray("/") : executablePath.left(slash);
    const QString text = common::platform::fileNameText(folder);
    if (common::platform::fileNameBytes(text) != folder)
        return std::nullopt;
    return text;
}

QString unreadableFolderMessage(const QString& shownFolder)
{
    return QStringLiteral("O nome da pasta do programa não pode ser lido: ") + quotedPath(shownFolder) +
           QStringLiteral(".\r\rMova o programa para uma pasta de nome sem caracteres inválidos.");
}

StartupFolders StartupFolders::current()
{
    const QByteArray exe = common::platform::executablePath();
    StartupFolders folders;
    // When the folder has no faithful text, executableFolder stays null and checkDataFile stops on
    // it. shownExecutableFolder is filled either way, so the message can still name the folder.
    if (const std::optional<QString> folder = executableFolderFromPath(exe))
        folders.executableFolder = *folder;
    folders.shownExecutableFolder = QDir::toNativeSeparators(
        common::platform::fileNameText(exe.left(std::max<qsizetype>(exe.lastIndexOf('/'), 1))));
    folders.workingDirectory = QDir::currentPath();
    return folders;
}

// Needs a non-empty executableFolder: QDir takes an empty path as the current directory, so the
// result would point there. checkDataFile tests this before calling.
QString configurationPath(const StartupFolders& folders)
{
    return inFolder(folders.executableFolder, configurationFileName);
}

DataFileCheck checkDataFile(const StartupFolders& folders,
                            const std::function<void(const QString& dataPath)>& dataPathRead)
{
    if (folders.executableFolder.isEmpty())
        throw common::Failure(unreadableFolderMessage(folders.shownExecutableFolder));
    const QString iniPath = configurationPath(folders);
    ProfileFile configuration(iniPath);

    // Looks for the key itself and not for a value, so an entry left blank still counts as present
    // and is not replaced by the default.
    bool hasEntry = false;
    if (QFileInfo(iniPath).isFile()) {
        const QStringList keys = configuration.sectionKeys(pathSection);
        hasEntry = std::any_of(keys.begin(), keys.end(), [](const QString& k) {
            return k.compare(tableKey, Qt::CaseInsensitive) == 0;
        });
    }
    if (!hasEntry)
        configuration.writeString(pathSection, tableKey,
                                  inFolder(folders.executableFolder, defaultTableFileName));

    DataFileCheck check;
    // Read back even just after the default was written, so both cases take the path from the
    // configuration file.
    check.dataPath = configuration.readString(pathSection, tableKey, QString());
    if (dataPathRead)
        dataPathRead(check.dataPath);
    check.found = dataFileExists(check.dataPath, folders.workingDirectory);
    check.indexEntry = configuration.readString(pathSection, indexKey, QString());
    return check;
}

bool dataFileExists(const QString& path, const QString& workingDirectory)
{
    if (path.isEmpty())
        return false;
    // filePath returns an absolute path unchanged and puts the working directory before a relative
    // one.
    return QFileInfo(QDir(workingDirectory).filePath(path)).isFile();
}

// For example, a'b.dbf becomes 'a''b.dbf', so a quote inside the name cannot be taken for the
// closing one.
QString quotedPath(const QString& path)
{
    QString doubled = path;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

QString missingDataFileMessage(const QString& dataPath)
{
    return QStringLiteral("Não foi encontrado o arquivo ") + quotedPath(dataPath) + QStringLiteral(".\r\r") +
           QStringLiteral("Localize o arquivo 'arrec.dbf' e adicione em 'tervano.ini'");
}

QString silentServerMessage(const QString& path)
{
    return QStringLiteral("O servidor onde está o arquivo ") + quotedPath(path) +
           QStringLiteral(" não responde.\r\r") +
           QStringLiteral("Verifique a conexão com a rede e tente novamente.");
}

} // namespace tervano::app
