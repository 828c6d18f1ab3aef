// Build-time tool: writes every help topic, in the order of the contents page, into
// one PDF (the help opened when the program runs on a Mac).
//   quovadrel_helppdf <output.pdf>

#include "ui/base/HelpWindow.h"

#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char *argv[])
{
    // QTextDocument and QPdfWriter need a GUI application object to reach fonts and paint.
    QGuiApplication App(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quovadrel_helppdf <output.pdf>\n");
        // 2 means wrong usage; 1, a missing topic or no topics; 0, a written PDF.
        return 2;
    }
    // Greedy and matching across newlines, it captures all between the first <body> and the last
    // </body>; a topic without them adds an empty div.
    static const QRegularExpression Body(QStringLiteral("<body>(.*)</body>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QString Html;
    for (const auto &Entry : HelpContents()) {
        // Each topic's URL path, prefixed with ':', names a Qt resource.
        QFile Topic(QLatin1Char(':') + Entry.second.path());
        if (!Topic.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "missing help topic %s\n", qPrintable(Entry.second.toString()));
            return 1;
        }
        const QString Page = Body.match(QString::fromUtf8(Topic.readAll())).captured(1);
        // Every topic but the first starts on a new page.
        Html += Html.isEmpty() ? QStringLiteral("<div>") : QStringLiteral("<div style=\"page-break-before: always\">");
        Html += Page + QStringLiteral("</div>");
    }
    if (Html.isEmpty()) {
        std::fprintf(stderr, "no help topics\n");
        return 1;
    }
    QPdfWriter Pdf(QString::fromLocal8Bit(argv[1]));
    Pdf.setTitle(QStringLiteral("Quovadrel UE Help"));
    Pdf.setPageSize(QPageSize(QPageSize::A4));
    Pdf.setResolution(300);
    QTextDocument Doc;
    Doc.setHtml(QStringLiteral("<html><body>") + Html + QStringLiteral("</body></html>"));
    Doc.print(&Pdf);
    return 0;
}
