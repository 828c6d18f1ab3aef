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
inline constexpr QLatin1String FtpServer("FTP Server");
inline constexpr QLatin1String FtpPort("FTP Port");
inline constexpr QLatin1String FtpUserName("FTP User Name");
inline constexpr QLatin1String FtpUploadUserName("FTP Upload User Name");
inline constexpr QLatin1String FtpPassword("FTP Password");
inline constexpr QLatin1String FtpPassiveMode("FTP Passive Mode");
inline constexpr QLatin1String FtpRequireTls("FTP Require TLS");
inline constexpr QLatin1String UpdateSigningKey("Update Signing Key");
} // namespace RegName

inline constexpr int SmtpPort = 587;

QString ReadSmtpServer();
QString ReadSmtpUserName();
QString ReadSmtpPassword();
QString ReadSupportEmailAddress();
QString ReadSupportEmailCCAddress();

// The maker's FTP server: the read account serves the version file, the installer and
// the news; the upload account only stores. Passive data connections unless the user
// turns them off; TLS is used when the server offers it, and required on request.
struct TFtpSettings {
    QString Host;
    int Port = 21;
    QString UserName;
    QString Password;
    bool Passive = true;
    bool RequireTls = false;
};
TFtpSettings ReadFtpSettings();
TFtpSettings ReadFtpUploadSettings();
// The public key installers are signed with: base64 of the raw 32-byte Ed25519 key.
QString ReadUpdateSigningKey();

// The port mail is sent to: SmtpPort unless a test points it at a local server
// (SetMailPort(0) restores SmtpPort).
int MailPort();
void SetMailPort(int Port);
