#pragma once

#include <QString>

// The SQL words of one database format. Table objects take their database's at
// construction; the statement builders take any format, so both can be checked.
struct TSchemaDialect {
    bool Version2 = true;
    QString TextType;    // names, languages, sort keys, expressions
    QString MemoType;    // long text
    QString AutoIncType; // auto-numbered key
    QString BooleanType;
    QString BlobType;
    int WideStringSize = 2000; // size of wide-string fields defined in memory

    static TSchemaDialect Of(bool Version2);
};
