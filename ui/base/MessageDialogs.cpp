/*
 * Runs the program's questions and pickers on Qt widgets, or, in TUnattendedDialogs, answers them
 * without a window. BuildMessageBox turns the flag set of buttons into a QMessageBox plus a map
 * from each button to its modal result; MessageDlg runs the box and looks up the clicked button,
 * else answers Fallback. File filters in the program's pipe-separated form pass through
 * QtFileFilter before QFileDialog sees them, and every dialog takes its parent from
 * ModalParentWindow.
 */
#include "ui/base/MessageDialogs.h"
#include "ui/base/WindowHost.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTextStream>
#include <QUrl>

namespace {

QWidget *DialogParent()
{
    return ModalParentWindow();
}

// QDialogButtonBox makes its first accept button default when it is shown; a box
// that must have no default button takes that back once everything is shown.
class TNoDefaultButton : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning false lets the box go on handling the event; the filter only strips the default
    // flags, from every push button found at any depth.
    bool eventFilter(QObject *Watched, QEvent *E) override
    {
        if (E->type() == QEvent::Show)
            for (QPushButton *B : static_cast<QWidget *>(Watched)->findChildren<QPushButton *>()) {
                B->setDefault(false);
                B->setAutoDefault(false);
            }
        return false;
    }
};

// Only these prefixes, in any letter case, count as URLs; anything else is taken as a local path.
bool LooksLikeUrl(const QString &Text)
{
    for (const char *Scheme : {"mailto:", "http://", "https://", "ftp://", "file://"})
        if (Text.startsWith(QLatin1String(Scheme), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

QString DisplayMessageText(const QString &Msg)
{
    QString S = Msg;
    // CR LF is replaced before lone CR, otherwise "a\r\nb" would become "a\n\nb".
    S.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    S.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return S;
}

QString QtFileFilter(const QString &Filter)
{
    // Parts pair up as name and patterns: "Text |*.txt; *.csv|All" gives "Text (*.txt
    // *.csv);;All", the trailing space chopped, the patterns trimmed and joined by spaces, and the
    // unpaired last part kept as a filter of its own.
    const QStringList Parts = Filter.split(QLatin1Char('|'));
    QStringList Filters;
    for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
        QString Name = Parts.at(I);
        while (Name.endsWith(QLatin1Char(' ')))
            Name.chop(1);
        QStringList Patterns = Parts.at(I + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &P : Patterns)
            P = P.trimmed();
        Filters << Name + QStringLiteral(" (") + Patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    // A trailing "|" leaves an empty unpaired part, which is dropped.
    if (Parts.size() % 2 == 1 && !Parts.last().isEmpty())
        Filters << Parts.last();
    return Filters.join(QStringLiteral(";;"));
}

QString MessageCaption(TMsgDlgType DlgType)
{
    switch (DlgType) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    case mtCustom: break;
    }
    // mtCustom, and any value outside the enumeration, falls through to the application's name.
    return QCoreApplication::applicationName();
}

TMessageBox BuildMessageBox(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int DefaultButton,
                            QWidget *Parent)
{
    TMessageBox R;
    R.Box = std::make_unique<QMessageBox>(Parent);
    QMessageBox *Box = R.Box.get();
    Box->setWindowTitle(MessageCaption(DlgType));
    Box->setTextFormat(Qt::PlainText);
    Box->setText(DisplayMessageText(Msg));
    switch (DlgType) {
    case mtWarning: Box->setIcon(QMessageBox::Warning); break;
    case mtError: Box->setIcon(QMessageBox::Critical); break;
    case mtInformation: Box->setIcon(QMessageBox::Information); break;
    case mtConfirmation: Box->setIcon(QMessageBox::Question); break;
    case mtCustom: Box->setIcon(QMessageBox::NoIcon); break;
    }

    struct TSpec {
        TMsgDlgBtn Button;
        QMessageBox::StandardButton Standard;
        const char *Caption;
        QMessageBox::ButtonRole Role;
    };
    // Buttons are added in this table's order, whatever order the flags come in; the three entries
    // with a caption get a text button with that role instead of a standard button.
    static const TSpec Specs[] = {
        {mbYes, QMessageBox::Yes, nullptr, QMessageBox::YesRole},
        {mbNo, QMessageBox::No, nullptr, QMessageBox::NoRole},
        {mbOK, QMessageBox::Ok, nullptr, QMessageBox::AcceptRole},
        {mbCancel, QMessageBox::Cancel, nullptr, QMessageBox::RejectRole},
        {mbAbort, QMessageBox::Abort, nullptr, QMessageBox::RejectRole},
        {mbRetry, QMessageBox::Retry, nullptr, QMessageBox::AcceptRole},
        {mbIgnore, QMessageBox::Ignore, nullptr, QMessageBox::AcceptRole},
        {mbAll, QMessageBox::NoButton, "&All", QMessageBox::YesRole},
        {mbNoToAll, QMessageBox::NoButton, "N&o to All", QMessageBox::NoRole},
        {mbYesToAll, QMessageBox::NoButton, "Yes to &All", QMessageBox::YesRole},
        {mbHelp, QMessageBox::Help, nullptr, QMessageBox::HelpRole},
    };
    QAbstractButton *Default = nullptr;
    QAbstractButton *Escape = nullptr;
    QAbstractButton *Cancel = nullptr, *No = nullptr, *Ok = nullptr;
    for (const TSpec &S : Specs) {
        if (!(Buttons & S.Button))
            continue;
        QAbstractButton *B = S.Caption ? Box->addButton(QString::fromLatin1(S.Caption), S.Role)
                                       : static_cast<QAbstractButton *>(Box->addButton(S.Standard));
        // Results maps every added button to its modal result, which is what MessageDlg returns
        // when it is clicked.
        const int Result = ModalResultOfButton(S.Button);
        R.Results.insert(B, Result);
        // mrNone as DefaultButton asks for no default, even if a button's result is mrNone.
        if (Result == DefaultButton && Result != mrNone)
            Default = B;
        if (S.Button == mbCancel)
            Cancel = B;
        else if (S.Button == mbNo)
            No = B;
        else if (S.Button == mbOK)
            Ok = B;
    }
    // With no known flag in Buttons, an empty set for example, the box still gets an OK button
    // answering mrOk.
    if (R.Results.isEmpty()) {
        QAbstractButton *B = Box->addButton(QMessageBox::Ok);
        R.Results.insert(B, mrOk);
        Ok = B;
    }
    Escape = Cancel ? Cancel : (No ? No : Ok);
    if (Escape)
        Box->setEscapeButton(Escape);
    R.Fallback = EscapeResult(Buttons);

    // Clears any default made while the buttons were added, so at most the chosen one is default.
    for (QPushButton *B : Box->findChildren<QPushButton *>()) {
        B->setDefault(false);
        B->setAutoDefault(false);
    }
    if (auto *D = qobject_cast<QPushButton *>(Default)) {
        Box->setDefaultButton(D);
        D->setFocus();
    } else {
        // With no default chosen, the filter, owned by the box, repeats the clearing when the box
        // is shown.
        Box->installEventFilter(new TNoDefaultButton(Box));
    }
    return R;
}

int TQtUserDialogs::MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int DefaultButton, int)
{
    TMessageBox M = BuildMessageBox(Msg, DlgType, Buttons, DefaultButton, DialogParent());
    // exec blocks in a local event loop; the box is deleted with M when this function returns.
    M.Box->exec();
    QAbstractButton *Clicked = M.Box->clickedButton();
    // A close without a button, or by a button not in Results, answers Fallback.
    return Clicked && M.Results.contains(Clicked) ? M.Results.value(Clicked) : M.Fallback;
}

bool TQtUserDialogs::OpenDocument(const QString &FileName)
{
    // StrictMode makes a malformed URL invalid, so it is never handed to the desktop; a path such
    // as "report.pdf" becomes a file URL.
    const QUrl Url = LooksLikeUrl(FileName) ? QUrl(FileName, QUrl::StrictMode) : QUrl::fromLocalFile(FileName);
    return Url.isValid() && QDesktopServices::openUrl(Url);
}

QString TQtUserDialogs::OpenFileName(const QString &Title, const QString &Folder, const QString &Filter)
{
    return QFileDialog::getOpenFileName(DialogParent(), Title, Folder, QtFileFilter(Filter));
}

QString TQtUserDialogs::SaveFileName(const QString &Title, const QString &Folder, const QString &FileName,
                                     const QString &Filter)
{
    QString Start = Folder;
    // Folder "/data" and FileName "list.txt" give "/data/list.txt"; with no folder the name alone
    // is the start, with no name the folder.
    if (!FileName.isEmpty())
        Start = Folder.isEmpty() ? FileName : QDir(Folder).filePath(FileName);
    // The picker asks nothing about replacing an existing file.
    return QFileDialog::getSaveFileName(DialogParent(), Title, Start, QtFileFilter(Filter), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString TQtUserDialogs::BrowseFolder(const QString &Title, const QString &Folder)
{
    return QFileDialog::getExistingDirectory(DialogParent(), Title, Folder, QFileDialog::ShowDirsOnly);
}

int TUnattendedDialogs::MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int, int)
{
    // Every question gets the answer EscapeResult derives from Buttons; DefaultButton plays no
    // part.
    const int Answer = EscapeResult(Buttons);
    QTextStream(stderr) << MessageCaption(DlgType) << ": " << DisplayMessageText(Msg) << " -> " << Answer << '\n';
    return Answer;
}

bool TUnattendedDialogs::OpenDocument(const QString &FileName)
{
    QTextStream(stderr) << "Not opened: " << FileName << '\n';
    return false;
}

QString TUnattendedDialogs::OpenFileName(const QString &Title, const QString &, const QString &)
{
    QTextStream(stderr) << "File dialog cancelled: " << Title << '\n';
    // An empty name is the same answer a cancelled picker gives.
    return QString();
}

QString TUnattendedDialogs::SaveFileName(const QString &Title, const QString &, const QString &, const QString &)
{
    QTextStream(stderr) << "File dialog cancelled: " << Title << '\n';
    return QString();
}

QString TUnattendedDialogs::BrowseFolder(const QString &Title, const QString &)
{
    QTextStream(stderr) << "Folder picker cancelled: " << Title << '\n';
    return QString();
}
