#pragma once
// The maker's mail account and support mailboxes. No values ship with the program:
// each is empty until set in the user's settings, and mail is refused without a server.

#include <QLatin1String>
#include <QString>

namespace RegName {
inline constexpr QLatin1String SmtpServer("SMTP Server");
inline constexpr QLatin1String SmtpUserName("SMTP User Name");
inline constexpr QLatin1String SmtpPassword("SMTP Password");
inline constexpr QLatin1String SupportEmailAddress("Support Email Address");
inline constexpr QLatin1String SupportEmailCCAddress("Support Email CC Address");
} // namespace RegName

inline constexpr int SmtpPort = 587;

QString ReadSmtpServer();
QString ReadSmtpUserName();
QString ReadSmtpPassword();
QString ReadSupportEmailAddress();
QString ReadSupportEmailCCAddress();

// The port mail is sent to: SmtpPort unless a test points it at a local server
// (SetMailPort(0) restores SmtpPort).
int MailPort();
void SetMailPort(int Port);
