#pragma once
// Import of tab-delimited text files, one "New GLOSSARY" line before each glossary.

#include "transfer/engine/ImportClasses.h"

#include <QFile>

class TImportTextFile : public TBaseImport {
public:
    // Throws "Problem Opening Text File '<name>'." when the file cannot be read, or is
    // UTF-16 (by its byte-order mark), which the format does not read.
    TImportTextFile(TDatabase &Database, const QString &FileName);
    ~TImportTextFile() override;

    void ListGlossaries(QStringList &Items) override;
    void Close() noexcept override;

    QString PendingName;
    QString CurrentLine;
    // The line number (from 1) of PendingName in the file.
    int PendingNameLine = 0;

    static const QString GlossaryMarker;
    // The fields of a line: the texts in front of each TAB, a TAB being added to a
    // line that is not blank and does not end with one.
    static QStringList SplitFields(const QString &Line);

protected:
    void FirstGlossary() override;
    void GetGlossaryName(QString &Name) override;
    bool EndOfGlossaries() override;
    bool EndOfRows() override;
    void ReadLanguages() override;
    bool ReadRow() override;
    void NextGlossary() override;
    void NextRow() override {}
    QString GlossaryPlace() const override;

private:
    void Rewind();
    void ReadLine();
    bool AtEnd();
    void SplitLine(TLangOrExpArray &Slots);

    QFile FTextFile;
    bool FCtrlZSeen = false;
    // Lines read since the file was rewound.
    int FLinesRead = 0;
};
