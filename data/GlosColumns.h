#pragma once
// The column names of the glossary table GLOS, for every file that reads or writes
// its rows (the language and font-code columns: LangFieldName and FontCodeFieldName).

#include <QString>

inline const QString GlosNumField = QStringLiteral("iGlosNum");
inline const QString GlosNameField = QStringLiteral("cGlosName");
inline const QString GlosSortField = QStringLiteral("cGlosSort");
inline const QString LangOrderField = QStringLiteral("cLangOrder");
inline const QString MemoExpField = QStringLiteral("lMemoExp");
inline const QString FontAttrField = QStringLiteral("cFontAttr");
