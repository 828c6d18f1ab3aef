#pragma once
// The glossary table GLOS: one row per glossary with its name, languages, language
// order, unlimited-width flag and font attribute records; its hooks keep each
// glossary's expression table (EXP + number) in step with the row.

#include "BaseTable.h"
#include "FontStylesTable.h"
#include "SchemaDialect.h"
#include "db/DbTransaction.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// How a new glossary's unlimited-width question is answered.
enum TWidthQuestionMode : quint8 {
    wqmAsk = 0,
    wqmAskWithAll = 1,
    wqmAlwaysUnlimited = 2,
    wqmNeverUnlimited = 3,
    wqmYesToAllChosen = 4,
    wqmNoToAllChosen = 5,
};

class TGlosTable : public TBaseTable {
public:
    explicit TGlosTable(TDatabase &Database);

    TWidthQuestionMode WidthQuestionMode = wqmAsk;
    TSchemaDialect Dialect;

    bool OpenAll() override;
    void BeforePost(TDbDataSet &DataSet) override;
    void AfterPost(TDbDataSet &DataSet) override;
    void BeforeDelete(TDbDataSet &DataSet) override;
    void UpdateStructure() override;

    void CreateTable();
    bool OpenSorted(bool Ascending);
    bool OpenGlossary(qint64 GlosNum);
    int LanguageCount() const;
    void ReadFontAttrs(TFontAttrArray &Attrs) const;
    void WriteFontAttrs(const TFontAttrArray &Attrs);
    bool AskUnlimitedWidth(const QString &Name);

    // A language slot is used when its name is not NULL and not blank.
    static bool LanguageUsed(const QVariant &LanguageName);
    // The refusal of a blank glossary name.
    static QString BlankNameMessage() { return QStringLiteral("Glossary Name Cannot Be Blank!"); }
    // The used language slots of a glossary row, in slot order.
    static QList<int> UsedLanguages(const TDbDataSet &GlosRow);
    // A new table object on the stored row of glossary GlosNum; throws
    // "Glossary Number N Not Found" when GLOS has no such row.
    static std::unique_ptr<TGlosTable> OpenStored(TDatabase &Database, qint64 GlosNum);

    static QStringList CreateTableSQL(const TSchemaDialect &D);
    // The structure upgrade: the column list, then the default font codes.
    static QStringList AddFontCodesSQL(const TSchemaDialect &D);
    static QStringList DefaultFontCodesSQL();
    static QString OrderByFor(bool Ascending, const TSchemaDialect &D);

private:
    // The steps of BeforePost, in their order.
    static void RefuseBlankName(TDbDataSet &DataSet);
    static void CheckFontCodes(TDbDataSet &DataSet, TFontStylesTable &Fonts);
    static void RefuseDuplicateName(TDbDataSet &DataSet, TGlosTable &Other, const QString &Name);
    // True when the edit adds or removes a language.
    bool ChangeLanguages(TDbDataSet &DataSet);
    static void NumberDuplicateName(TDbDataSet &DataSet, TGlosTable &Other, const QString &Name);
    static void FillBlankLanguages(TDbDataSet &DataSet);
    void AskMemoExp(TDbDataSet &DataSet);
    void ResetAllFontAttrs();
    void SetSortKey(TDbDataSet &DataSet);

    // A post that changes the schema writes the row and the schema as one unit
    // where the database keeps schema statements in transactions.
    void StartRowTransaction();
    void FinishRowTransaction(bool Commit);
    void MakeExpressionTable(TDbDataSet &DataSet);
    std::unique_ptr<TDbTransaction> FRowTransaction;
    qint64 FDeletingNum = 0; // the glossary whose row a delete is removing
    bool FTableAfterPost = false;
    // What the edit being posted changes, announced once it is written. (A glossary
    // added is announced by the work that adds it, once that work is done: an import
    // adds its glossaries' rows after their table rows.)
    struct TPostChanges {
        bool Renamed = false;
        bool LanguagesChanged = false;
    } FPostChanges;
};

// Names of the per-slot columns, slot 1..12.
const QString &LangFieldName(int Slot);
const QString &FontCodeFieldName(int Slot);
