#pragma once
// The importers: TBaseImport runs every import over nine operations that each
// source format implements; the text, dBase and office
// folders hold the formats.
//
// Life of an importer: the constructor opens the source (and throws when it
// cannot); ListGlossaries names the source's glossaries; Import runs; Close
// releases the source. The destructor only releases what Close left, never throws.

#include "data/GlosTable.h"
#include "data/LangOrExpArray.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDatabase;
class TDbField;
class TExpTable;

// Called with Row 0 when a glossary starts, then with each row read.
using TImportProgressEvent = std::function<void(const QString &GlossaryName, int Row)>;

// How the source languages go into the slots of an existing glossary. The
// program answers with the Language Matchup dialog (MakeLanguageMatchupDialog in
// transfer/FormImport.h).
class ILanguageMatchup {
public:
    virtual ~ILanguageMatchup() = default;
    // Asks for the matchup of SourceLanguages onto Target's current row; false when refused.
    virtual bool Ask(TGlosTable &Target, const TLangOrExpArray &SourceLanguages) = 0;
    // The target slot is new: its language becomes NewLanguageName (possibly blank).
    virtual bool NewLanguage(int TargetSlot) const = 0;
    virtual QString NewLanguageName(int TargetSlot) const = 0;
    // The source slot whose expressions go into TargetSlot (0 for none).
    virtual int SourceSlot(int TargetSlot) const = 0;
};

class TBaseImport {
public:
    // Database: the database the glossaries are imported into.
    TBaseImport(TDatabase &Database, const QString &FileName);
    virtual ~TBaseImport();
    TBaseImport(const TBaseImport &) = delete;
    TBaseImport &operator=(const TBaseImport &) = delete;

    // Imports every source glossary whose name is among SelectedNames (letter case
    // ignored) into new glossaries (TargetGlosNum -1) or into the glossary TargetGlosNum.
    void Import(QStringList SelectedNames, qint64 TargetGlosNum, const TImportProgressEvent &OnProgress);
    // The names of the source's glossaries, in source order.
    virtual void ListGlossaries(QStringList &Items) = 0;
    // Releases the source; errors are ignored.
    virtual void Close() noexcept {}

    TDatabase &Database;
    QStringList ErrorLog;
    QString GlossaryName;
    QString FileName;
    qint64 TargetGlosNum = -1;
    TLangOrExpArray Languages;
    TLangOrExpArray Expressions;
    TWidthQuestionMode WidthQuestionMode = wqmAskWithAll;
    // Asked when importing into an existing glossary (set by whoever runs such an
    // import); without one, the import is refused.
    std::unique_ptr<ILanguageMatchup> Matchup;
    bool Aborted = false;
    // The error log file written by the last run ("" when none).
    QString ErrorLogFileName;
    // Rows posted by runs of this importer.
    int RowsImported = 0;
    // The glossaries the last run made or wrote into, in the order it reached them.
    QList<qint64> GlossariesWritten;

protected:
    virtual void FirstGlossary() = 0;
    virtual void GetGlossaryName(QString &Name) = 0;
    virtual bool EndOfGlossaries() = 0;
    virtual bool EndOfRows() = 0;
    virtual void ReadLanguages() = 0;
    virtual bool ReadRow() = 0;
    virtual void NextGlossary() = 0;
    virtual void NextRow() = 0;
    // Where the current glossary's name was read (the source file and the place in it),
    // for the refusal of a blank name.
    virtual QString GlossaryPlace() const = 0;

    void ClearLanguages() { Languages.Clear(); }
    void ClearExpressions() { Expressions.Clear(); }
    void PrepareTargetGlossary();
    void AddRow();
    void WriteErrorLog();

    std::unique_ptr<TExpTable> ExpTable;

private:
    void ImportGlossary(const TImportProgressEvent &OnProgress);

    // Where AddRow puts the values of the current glossary: the target slot's field
    // (null until it is looked up) and the source slot it takes.
    struct TSlotCopy {
        int Slot;
        int Source;
        TDbField *Field;
    };
    QList<TSlotCopy> FSlotCopies;
    bool FCheckWidth = false;
};
