/*
 * Builds the About box in its constructor, fills the contact addresses once it is created, and
 * refreshes the version line on each show. The two address labels are drawn as links and watched
 * by this form's event filter; a left click on either one builds a mail link with AboutMailUrl and
 * hands it to the user dialogs. The OK button and the Escape key both close the box through the
 * modal result.
 */
#include "ui/shell/FormAbout.h"
#include "ui/base/Guard.h"
#include "ui/base/ImageStrip.h"

#include "data/ZRXInfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolBar>
#include <QUrl>
#include <QUrlQuery>

#ifndef QUOVADREL_DESIGNER_EMAIL
// A build setting can predefine this macro; otherwise this placeholder is used.
#define QUOVADREL_DESIGNER_EMAIL "designer@quovadrel.example"
#endif
#ifndef QUOVADREL_PROGRAMMER_EMAIL
#define QUOVADREL_PROGRAMMER_EMAIL "programmer@quovadrel.example"
#endif

QString DesignerEmailAddress()
{
    return QStringLiteral(QUOVADREL_DESIGNER_EMAIL);
}

QString ProgrammerEmailAddress()
{
    return QStringLiteral(QUOVADREL_PROGRAMMER_EMAIL);
}

QString AboutMailUrl(const QString &Address)
{
    // Building the address through QUrl and a query, rather than by joining strings, lets
    // FullyEncoded percent-encode the spaces in the subject.
    QUrl Url;
    Url.setScheme(QStringLiteral("mailto"));
    Url.setPath(Address);
    QUrlQuery Query;
    Query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Quovadrel UE Question"));
    Url.setQuery(Query);
    return Url.toString(QUrl::FullyEncoded);
}

TfrmAbout::TfrmAbout() : TfrmBase(QStringLiteral("frmAbout"))
{
    SetCaption(QStringLiteral("About Quovadrel UE"));
    ToolBarBase->hide();

    Panel1 = new QFrame(Client());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setGeometry(8, 16, 329, 217);

    // Labels are plain text, so nothing in Text is read as markup, and adjustSize fits each label
    // to its text at a fixed position.
    const auto MakeLabel = [this](const char *Name, const QString &Text, int X, int Y) {
        auto *L = new QLabel(Text, Panel1);
        L->setObjectName(QLatin1String(Name));
        L->setTextFormat(Qt::PlainText);
        L->move(X, Y);
        L->adjustSize();
        return L;
    };
    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 129, 73);
    ProgramIcon->setAlignment(Qt::AlignCenter);
    ProgramIcon->setPixmap(::ProgramIcon().pixmap(64, 64));
    ProductName = MakeLabel("ProductName", QStringLiteral(" Quovadrel UE"), 144, 16);
    // The product name is enlarged to 1.3 times its size and sized again, since its size changed
    // with the font.
    QFont Big = ProductName->font();
    Big.setBold(true);
    Big.setPointSizeF(Big.pointSizeF() * 1.3);
    ProductName->setFont(Big);
    ProductName->adjustSize();
    Version = MakeLabel("Version", QString(), 144, 40);
    laDesigner = MakeLabel("laDesigner", QStringLiteral("Design:"), 8, 96);
    laProgrammer = MakeLabel("laProgrammer", QStringLiteral("Programming:"), 8, 120);
    lblDesignerEmail = MakeLabel("lblDesignerEmail", QString(), 100, 96);
    lblProgrammerEmail = MakeLabel("lblProgrammerEmail", QString(), 100, 120);
    // The address labels get link colour, underline and a hand cursor, and only these two labels
    // are watched by eventFilter.
    for (QLabel *L : {lblDesignerEmail, lblProgrammerEmail}) {
        QFont F = L->font();
        F.setUnderline(true);
        L->setFont(F);
        L->setCursor(Qt::PointingHandCursor);
        QPalette P = L->palette();
        P.setColor(QPalette::WindowText, P.color(QPalette::Link));
        L->setPalette(P);
        L->installEventFilter(this);
    }
    laCopyright = MakeLabel("laCopyright", QStringLiteral("Copyright \u00A9 The Quovadrel UE Authors"), 48, 168);

    btnOk = new QPushButton(QStringLiteral("&Ok"), Client());
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(130, 241, 92, 37);
    ConnectGuarded(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    SetDefaultButton(btnOk);

    resize(344, 307 + 24);
}

void TfrmAbout::FormCreate()
{
    TfrmBase::FormCreate();
    SetKeyPreview(true);
    // The addresses are set after creation, and each label is resized because its text only
    // arrives here.
    lblDesignerEmail->setText(DesignerEmailAddress());
    lblDesignerEmail->adjustSize();
    lblProgrammerEmail->setText(ProgrammerEmailAddress());
    lblProgrammerEmail->adjustSize();
}

void TfrmAbout::FormShow()
{
    // When AppInfo has no file version, the built-in version string and the executable's
    // modification time are shown instead.
    QString FileVersion = AppInfo.FileVersion;
    QDateTime Changed = AppInfo.LastWriteTime;
    if (FileVersion.isEmpty()) {
        FileVersion = QStringLiteral(QUOVADREL_VERSION_STRING);
        Changed = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    }
    Version->setText(QStringLiteral("Version ") + FileVersion + QLatin1Char(' ')
                     + QLocale::system().toString(Changed.date(), QLocale::ShortFormat));
    Version->adjustSize();
}

void TfrmAbout::SendEmail(QLabel *Label)
{
    // The label's text is used as the address, so it must hold the bare address only.
    UserDialogs()->OpenDocument(AboutMailUrl(Label->text()));
}

bool TfrmAbout::FormKeyDown(QKeyEvent *Key)
{
    // Returning true marks Escape as handled, so the base form does nothing more with it.
    if (Key->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return true;
    }
    return false;
}

bool TfrmAbout::eventFilter(QObject *Watched, QEvent *E)
{
    // Only a left-button release on one of the two address labels opens mail; Guarded keeps a
    // failure from leaving the filter, and returning true consumes the click.
    if (E->type() == QEvent::MouseButtonRelease
        && (Watched == lblDesignerEmail || Watched == lblProgrammerEmail)
        && static_cast<QMouseEvent *>(E)->button() == Qt::LeftButton) {
        Guarded([&] { SendEmail(static_cast<QLabel *>(Watched)); });
        return true;
    }
    return TfrmBase::eventFilter(Watched, E);
}
