#pragma once
// TImportPrevVer: imports the glossaries of the earlier product Marnavell from the
// dBase tables of its folder: "GLOS.dbf" lists the glossaries, "EXP<n>.DBF" holds
// glossary n's expressions, "FONTS.dbf" the character set of each font code.

#include "transfer/dbase/DbfReader.h"
#include "transfer/engine/ImportClasses.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class TImportPrevVer : public TBaseImport {
public:
    // Opens "GLOS.dbf" in Folder; throws "Problem Opening 'GLOS.dbf' For Previous Version Import." when it cannot.
    TImportPrevVer(TDatabase &Database, const QString &Folder);
    ~TImportPrevVer() override;

    void ListGlossaries(QStringList &Items) override;
    void Close() noexcept override;

    // The code page of a language's font code, from the earlier product's settings
    // and, when it chose fonts per language, from "FONTS.dbf".
    int CodePageOfFont(const QByteArray &FontCode);
    // Value in the code page of FontCode, whatever its length.
    QString ToWide(const QByteArray &Value, const QByteArray &FontCode);
    static int CodePageOfCharSet(int CharSet);

    QString Folder;
    std::unique_ptr<TDbfReader> GlosTable;
    std::unique_ptr<TDbfReader> ExpDbf;

protected:
    void FirstGlossary() override;
    void GetGlossaryName(QString &Name) override;
    bool EndOfGlossaries() override;
    bool EndOfRows() override;
    void ReadLanguages() override;
    bool ReadRow() override;
    void NextGlossary() override;
    void NextRow() override;
    QString GlossaryPlace() const override;

private:
    void OpenExpTable();
    void SelectGlossary(int Position);

    // Record numbers of "GLOS.dbf" in glossary order.
    QList<int> FGlosOrder;
    int FGlosPos = 0;
};
