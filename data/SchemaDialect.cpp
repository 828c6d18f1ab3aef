/*
 * Builds the column type names and wide-string size for a database of either format; only the
 * boolean type is the same in both.
 */
#include "SchemaDialect.h"

TSchemaDialect TSchemaDialect::Of(bool Version2)
{
    TSchemaDialect D;
    D.Version2 = Version2;
    if (Version2) {
        D.TextType = QStringLiteral("WideChar");
        D.MemoType = QStringLiteral("Text");
        D.AutoIncType = QStringLiteral("Integer Primary Key");
        D.BlobType = QStringLiteral("Blob");
        D.WideStringSize = 2000;
    } else {
        D.TextType = QStringLiteral("VarChar");
        D.MemoType = QStringLiteral("LongChar");
        D.AutoIncType = QStringLiteral("Counter");
        D.BlobType = QStringLiteral("OLEObject");
        D.WideStringSize = 255;
    }
    // Both formats share Bit, so it is set after the branch.
    D.BooleanType = QStringLiteral("Bit");
    return D;
}
