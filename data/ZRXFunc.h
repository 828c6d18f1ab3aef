#pragma once
// General-purpose routines used throughout the program. None keeps state.
// The message box with a chosen default button, MessageDlgDef, lives in Dialogs.h.

#include "Dialogs.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// Splits Text at the one-character Delimiter into List (emptied first when Clear).
// A trailing piece after the last delimiter counts as a piece; a blank Text gives none.
void Split(const QString &Text, QStringList &List, const QString &Delimiter, bool Clear);
void SplitWide(const QString &Text, QStringList &List, const QString &Delimiter, bool Clear);
// Replaces each of / \ : * ? " < > | by one blank.
QString SafeFileName(const QString &Name);
// Opens a document or starts a program with the desktop; false when that failed.
bool ExecuteFile(const QString &FileName);
// The file's size in bytes; 0 when it does not exist.
qint64 GetFileSizeByName(const QString &FileName);
// PadChar in front of S until its length is at least Len.
QString PadLeftW(const QString &S, int Len, QChar PadChar);
// Count characters from Start (1 = first); Count <= 0 means to the end.
QString MidStrW(const QString &S, int Start, int Count);
// "2.1.1.54" gives 2.010154 (piece i divided by 100 to the power i); throws EConvertError
// when a piece is not a whole number.
double VersionToNumber(const QString &Version);

// Sends one plain-text mail over SMTP: STARTTLS when the server offers it, AUTH LOGIN
// when UserName is not blank. CC and AttachmentFile are optional; the attachment is read
// while sending. Throws Exception with the failure's text.
void SendEmail(int Port, const QString &Host, const QString &UserName, const QString &Password,
               const QString &ToAddress, const QString &CCAddress, const QString &FromAddress,
               const QString &Subject, const QString &Body, const QString &AttachmentFile);

// One mail of SendEmail in two steps. The constructor checks the parameters and builds
// the message, throwing what SendEmail throws before it connects; Send connects and
// sends, once, and may run on another thread. While Send waits on the server it polls
// Cancel (when given) and gives up with "Email Send Cancelled" once it is set.
// True when Host (a name or an address, IPv6 in brackets) is this machine's loopback.
bool IsLoopbackHost(const QString &Host);

class TEmailTransfer {
public:
    TEmailTransfer(int Port, const QString &Host, const QString &UserName, const QString &Password,
                   const QString &ToAddress, const QString &CCAddress, const QString &FromAddress,
                   const QString &Subject, const QString &Body, const QString &AttachmentFile);
    ~TEmailTransfer();
    TEmailTransfer(const TEmailTransfer &) = delete;
    TEmailTransfer &operator=(const TEmailTransfer &) = delete;

    void Send(const std::atomic<bool> *Cancel = nullptr);
    // Connects to Address instead of the address the host name resolves to; the host
    // name still decides whether the connection must be encrypted.
    void ResolveHostTo(const QString &Address);

private:
    struct TData;
    std::unique_ptr<TData> D;
};
