#pragma once
// Export to tab-delimited text files, one "New GLOSSARY" line before each glossary.

#include "transfer/engine/ExportClasses.h"

#include <QSaveFile>

class TExportTextFile : public TBaseExport {
public:
    // Append: the new glossaries follow the file's present contents. Throws
    // "Problem Creating Text File '<name>'." when the file cannot be prepared.
    TExportTextFile(TDatabase &Database, const QString &FileName, bool Append);
    ~TExportTextFile() override;

    void Finish() override;

    // Write the previous version's encoding (the ANSI code page) instead of UTF-8.
    bool PreviousVersionFormat = false;

    static const QString GlossaryMarker;
    // A line of fields: one TAB between fields; an empty first field is written as one space.
    static QString JoinFields(const QStringList &Fields);

protected:
    void BeginGlossary() override;
    void WriteLanguages() override;
    void WriteRow() override;

private:
    void WriteLine(const QString &Line);

    std::unique_ptr<QSaveFile> FTextFile;
};
