#pragma once
// The exporters: TBaseExport walks a list of glossaries and hands each target
// format four operations; the text and office folders hold
// the formats.
//
// Life of an exporter: the constructor opens the target (and throws when it
// cannot); Export runs, possibly more than once; Finish saves and closes the
// target and throws when that fails. A target that was never finished is
// discarded by the destructor, which never throws: an existing file stays as it was.

#include <QList>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDatabase;
class TExpTable;
class TGlosTable;

using TExportProgressEvent = std::function<void(const QString &GlossaryName, int GlossaryNo, int Row)>;

class TBaseExport {
public:
    // Database: the database whose glossaries are exported.
    TBaseExport(TDatabase &Database, const QString &Target);
    virtual ~TBaseExport();
    TBaseExport(const TBaseExport &) = delete;
    TBaseExport &operator=(const TBaseExport &) = delete;

    // Exports the glossaries whose numbers (as text) are listed, in list order.
    void Export(const QStringList &GlosNumbers, const TExportProgressEvent &OnProgress);
    // Saves and closes the target. Throws what fails.
    virtual void Finish() {}

    TDatabase &Database;
    QString Target;
    int GlossaryCounter = 0;
    int RowCounter = 0;
    bool Aborted = false;
    // What a run could not write as it is (a glossary left out, an expression cut),
    // one line each, gathered by the last run and written to an error log file for
    // the user when it ends.
    QStringList ErrorLog;
    // The error log file written by the last run ("" when none).
    QString ErrorLogFileName;

protected:
    virtual void BeginGlossary() = 0;
    virtual void WriteLanguages() = 0;
    virtual void WriteRow() = 0;
    virtual void EndGlossary() {}

    // The glossary's used language slots, in slot order.
    QList<int> UsedSlots() const;
    QString GlossaryName() const;
    // The language names and the current row's expressions of the used slots, a
    // NULL expression given as NullText.
    QStringList LanguageNames() const;
    QStringList RowExpressions(const QString &NullText = QStringLiteral(" ")) const;

    std::unique_ptr<TGlosTable> GlosTable;
    std::unique_ptr<TExpTable> ExpTable;

private:
    class TRows;
    // The rows of the glossary being exported.
    std::unique_ptr<TRows> FRows;
};
