#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tervano::app {

// Where the program looks for its files: the executable's folder (configuration file and
// default table) and the working directory (against which a relative table path is
// resolved). Tests point both at temporary folders.
struct StartupFolders
{
    QString executableFolder; // null when its name cannot be represented as text
    QString workingDirectory;
    QString shownExecutableFolder = executableFolder; // for telling the user, even when null

    // The running program's own folders, the executable's from its path's bytes.
    static StartupFolders current();
};

// The folder of an executable, from its path's bytes as the system gives them; an empty
// optional when the folder's name does not turn into text and back into the same bytes
// (a name that is not valid in the system's encoding), which no file access may then use.
std::optional<QString> executableFolderFromPath(const QByteArray& executablePath);

// The "Atenção" text for a program folder whose name cannot be used.
QString unreadableFolderMessage(const QString& shownFolder);

inline constexpr auto configurationFileName = u"tervano.ini";
inline constexpr auto defaultTableFileName = u"arrec.dbf";

struct DataFileCheck
{
    QString dataPath; // the entry's value, used unchanged
    bool found = false;
    // Section "Path", key "Indice": the index files kept with the table, separated by ';'
    // (see lookup::splitIndexEntry). Optional; never written by the program.
    QString indexEntry;
};

// Reads section "Path", key "Arrec" of the configuration file beside the executable,
// first writing the default (executable folder + "arrec.dbf") when the file or the key
// is missing; an existing entry is never rewritten. Then tests whether a file (not a
// folder) exists at the path. Throws tervano::common::Failure when the default cannot be written
// or the executable folder is unknown (never falls back to the working directory). Also
// reads the optional index entry.
// `dataPathRead`, when given, hears the data-file path before the file is tested (a test
// that may never return on a server that does not answer).
DataFileCheck checkDataFile(const StartupFolders& folders,
                            const std::function<void(const QString& dataPath)>& dataPathRead = {});

QString configurationPath(const StartupFolders& folders);

// True when `path` names an existing file that is not a folder; relative paths count
// from `workingDirectory`, and an empty path never exists.
bool dataFileExists(const QString& path, const QString& workingDirectory);

// The path between single quotes, every single quote inside it doubled.
QString quotedPath(const QString& path);

// The "Atenção" text for a table that is not where the configuration says.
QString missingDataFileMessage(const QString& dataPath);

// The "Atenção" text for a file (the table, or the configuration file where the program's
// folder lies on the server) whose server gave no answer in time: not a missing file.
QString silentServerMessage(const QString& path);

} // namespace tervano::app
