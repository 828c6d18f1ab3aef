/*
 * Reads the maker's mail, FTP and signing-key settings from the current user's settings, each
 * falling back to a default when unset, and holds a process-wide mail port override.
 */
#include "MakerSettings.h"
#include "Settings.h"

QString ReadSmtpServer()
{
    return RegReadString(rrCurrentUser, RegName::SmtpServer, QStringLiteral(""));
}

QString ReadSmtpUserName()
{
    return RegReadString(rrCurrentUser, RegName::SmtpUserName, QStringLiteral(""));
}

QString ReadSmtpPassword()
{
    return RegReadString(rrCurrentUser, RegName::SmtpPassword, QStringLiteral(""));
}

QString ReadSupportEmailAddress()
{
    return RegReadString(rrCurrentUser, RegName::SupportEmailAddress, QStringLiteral(""));
}

QString ReadSupportEmailCCAddress()
{
    return RegReadString(rrCurrentUser, RegName::SupportEmailCCAddress, QStringLiteral(""));
}

TFtpSettings ReadFtpSettings()
{
    TFtpSettings S;
    // Trimmed, so a stored host with stray spaces still names the server.
    S.Host = RegReadString(rrCurrentUser, RegName::FtpServer, QStringLiteral("")).trimmed();
    S.Port = RegReadInteger(rrCurrentUser, RegName::FtpPort, 21);
    S.UserName = RegReadString(rrCurrentUser, RegName::FtpUserName, QStringLiteral("ftp_QuovadrelUE"));
    S.Password = RegReadString(rrCurrentUser, RegName::FtpPassword, QStringLiteral(""));
    S.Passive = RegReadBool(rrCurrentUser, RegName::FtpPassiveMode, true);
    S.RequireTls = RegReadBool(rrCurrentUser, RegName::FtpRequireTls, false);
    return S;
}

TFtpSettings ReadFtpUploadSettings()
{
    // Host, port, password and connection modes come from the read account; only the user name is
    // read separately.
    TFtpSettings S = ReadFtpSettings();
    S.UserName = RegReadString(rrCurrentUser, RegName::FtpUploadUserName, QStringLiteral("ftp_QuovadrelUE2"));
    return S;
}

QString ReadUpdateSigningKey()
{
    return RegReadString(rrCurrentUser, RegName::UpdateSigningKey, QStringLiteral("")).trimmed();
}

namespace {
// Zero means no override; MailPort treats any value not above zero alike, so SetMailPort(-1) also
// restores SmtpPort.
int MailPortOverride = 0;
}

int MailPort()
{
    return MailPortOverride > 0 ? MailPortOverride : SmtpPort;
}

void SetMailPort(int Port)
{
    MailPortOverride = Port;
}
