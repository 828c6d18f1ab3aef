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

namespace {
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
