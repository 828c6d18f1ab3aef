/*
 * Reads and writes the program's per-user settings, plus one machine-wide value, through
 * QSettings, storing every value as text. Each reader opens the store with OpenKey, takes the raw
 * value through StoredText or a type check, and parses it strictly, falling back to the caller's
 * default. Each writer goes through WriteValue, which keeps the user's file at owner-only mode,
 * syncs, and rolls back the in-memory value before throwing when the sync fails. TSetting, the
 * recent-database list and the window placement all sit on top of these readers and writers.
 */
#include "Settings.h"
#include "Dialogs.h"
#include "Global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cmath>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString ProgramKey = QStringLiteral("Quovadrel UE");

// Makes a subkey into a QSettings group path: backslashes become '/', and leading and trailing
// separators go, so "\Forms\" gives "Forms" and "" gives no group.
QString NormalSubKey(const QString &SubKey)
{
    QString S = SubKey;
    S.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (S.startsWith(QLatin1Char('/')))
        S.remove(0, 1);
    while (S.endsWith(QLatin1Char('/')))
        S.chop(1);
    return S;
}

// The program's key under the root, positioned on SubKey.
void KeepStorePrivate(const QString &FileName, bool Create);

// Disabling fallbacks has to happen before the first read, and KeepStorePrivate runs only for the
// user scope, whose file holds credentials.
std::unique_ptr<QSettings> OpenKey(TRegRoot Root, const QString &SubKey)
{
    std::unique_ptr<QSettings> S;
    if (Root == rrLocalMachine)
        S = std::make_unique<QSettings>(QSettings::SystemScope, ProgramKey, ProgramKey);
    else
        S = std::make_unique<QSettings>(ProgramKey, ProgramKey);
    // A per-user value never comes from the machine-wide store.
    S->setFallbacksEnabled(false);
    // A store that others can read already (restored from a backup, say) is narrowed
    // the first time the program looks into it, not only at its next write.
    if (Root == rrCurrentUser)
        KeepStorePrivate(S->fileName(), false);
    const QString Group = NormalSubKey(SubKey);
    if (!Group.isEmpty())
        S->beginGroup(Group);
    return S;
}

// The stored value as text; false when missing or not a scalar.
bool StoredText(TRegRoot Root, const QString &Name, const QString &SubKey, QString &Text)
{
    // A missing name gives an invalid QVariant, which lands in the default branch, as do lists and
    // byte arrays. A stored 2.5 comes back as the text "2.5", which the integer parser then
    // rejects.
    const auto S = OpenKey(Root, SubKey);
    const QVariant V = S->value(Name);
    switch (V.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        Text = V.toString();
        return true;
    default:
        return false;
    }
}

// The user's store also keeps credentials (the mail account's password), so only its
// owner may read it: a new store is created with that mode before it is first written,
// and an existing one is narrowed whenever it is opened and after every write. The store replaces its
// file on each write, taking over the old file's mode.
void KeepStorePrivate(const QString &FileName, bool Create)
{
    // Every mode bit except owner read and write is in the mask 07177. If any of them is set on a
    // regular file, the mode is reset to 0600. A missing file is created empty only when Create is
    // set: O_EXCL leaves a file that appeared in the meantime alone, and O_NOFOLLOW refuses a
    // symbolic link at the path.
    const QByteArray Path = QFile::encodeName(FileName);
    struct stat St {};
    if (::stat(Path.constData(), &St) == 0) {
        if (S_ISREG(St.st_mode) && (St.st_mode & 07177) != 0)
            ::chmod(Path.constData(), S_IRUSR | S_IWUSR);
    } else if (Create && errno == ENOENT) {
        QDir().mkpath(QFileInfo(FileName).absolutePath());
        const int Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (Fd >= 0)
            ::close(Fd);
    }
}

void WriteValue(TRegRoot Root, const QString &Name, const QString &SubKey, const QString &Text)
{
    const auto S = OpenKey(Root, SubKey);
    // The old value and whether it existed are captured before the write, so a failed sync can put
    // the in-memory store back as it was.
    const bool Had = S->contains(Name);
    const QVariant Old = S->value(Name);
    const bool Private = Root == rrCurrentUser;
    if (Private)
        KeepStorePrivate(S->fileName(), true);
    // A null text is written as an empty string rather than a null one.
    S->setValue(Name, Text.isNull() ? QStringLiteral("") : Text);
    S->sync();
    if (Private)
        KeepStorePrivate(S->fileName(), false);
    const QSettings::Status Status = S->status();
    if (Status == QSettings::NoError)
        return;
    // The process-wide cache would otherwise keep answering the value that was not stored.
    if (Had)
        S->setValue(Name, Old);
    else
        S->remove(Name);
    switch (Status) {
    case QSettings::NoError:
        return;
    case QSettings::AccessError:
        throw Exception(QStringLiteral("Unable To Write Setting '") + Name + QStringLiteral("'.\rAccess Denied."));
    case QSettings::FormatError:
        throw Exception(QStringLiteral("Unable To Write Setting '") + Name + QStringLiteral("'.\rFormat Error."));
    }
}

const QDate OleDateBase(1899, 12, 30);
constexpr qint64 MSecsPerDay = 86400000;
// 1 January 100 to 31 December 9999.
constexpr double MinOleDate = -657434.0;
constexpr double MaxOleDate = 2958466.0;

} // namespace

namespace {
// Set from a failed remembered write until one succeeds.
bool RememberRefused = false;
} // namespace

// EAbort is rethrown untouched and leaves the failure streak as it is. Exceptions of other types
// are not caught here at all.
void RememberSetting(const std::function<void()> &Write)
{
    try {
        Write();
        RememberRefused = false;
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &E) {
        if (RememberRefused)
            return;
        RememberRefused = true;
        MessageDlg(E.Message(), mtWarning, mbOK);
    }
}

QDateTime DefaultSettingDate()
{
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0));
}

bool ParseSettingInteger(const QString &Text, int &Value)
{
    bool Ok = false;
    const int V = Text.toInt(&Ok);
    if (Ok)
        Value = V;
    return Ok;
}

// Only the lowercase words "true" and "false" are taken as words. Otherwise the text must parse as
// an integer, so "2" gives true, "0" gives false, and "True" fails, which makes the reader return
// its default.
bool ParseSettingBool(const QString &Text, bool &Value)
{
    if (Text == QLatin1String("true")) {
        Value = true;
        return true;
    }
    if (Text == QLatin1String("false")) {
        Value = false;
        return true;
    }
    int I = 0;
    if (!ParseSettingInteger(Text, I))
        return false;
    Value = I != 0;
    return true;
}

// A plain number is tried first, so "20" is taken as day 20 after the base and never as ISO text.
// Text that is not a number must be valid ISO 8601, and a UTC or offset time is converted to local
// time.
bool ParseSettingDate(const QString &Text, QDateTime &Value)
{
    const QString T = Text.trimmed();
    if (T.isEmpty())
        return false;
    bool Ok = false;
    const double Days = T.toDouble(&Ok);
    if (!Ok) {
        QDateTime D = QDateTime::fromString(T, Qt::ISODateWithMs);
        if (!D.isValid())
            return false;
        if (D.timeSpec() != Qt::LocalTime)
            D = D.toLocalTime();
        Value = D;
        return true;
    }
    if (!std::isfinite(Days) || Days < MinOleDate || Days >= MaxOleDate)
        return false;
    // The whole part counts days, the fraction's magnitude is the time of day, also before 1899.
    const double Whole = std::trunc(Days);
    // Example: -1.25 gives Whole -1 and a fraction magnitude of 0.25, so the result is one day
    // before the base at 06:00. Rounding can reach a full day: 2.9999999999 rounds to 86400000 ms,
    // which the branch below turns into day 3 at 00:00.
    qint64 MSecs = qint64(std::llround(std::fabs(Days - Whole) * double(MSecsPerDay)));
    qint64 Day = qint64(Whole);
    if (MSecs >= MSecsPerDay) {
        MSecs -= MSecsPerDay;
        Day += Days < 0 ? -1 : 1;
    }
    const QDateTime D(OleDateBase.addDays(Day), QTime::fromMSecsSinceStartOfDay(int(MSecs)));
    if (!D.isValid())
        return false;
    Value = D;
    return true;
}

QString FormatSettingDate(const QDateTime &Value)
{
    // An invalid date is stored as "", which ParseSettingDate rejects, so it reads back as the
    // setting's default.
    if (!Value.isValid())
        return QStringLiteral("");
    return Value.toLocalTime().toString(Qt::ISODateWithMs);
}

QString RegReadString(TRegRoot Root, const QString &Name, const QString &Default, const QString &SubKey)
{
    const auto S = OpenKey(Root, SubKey);
    const QVariant V = S->value(Name);
    // Only a value that is already text is accepted here; any other type gives Default, not its
    // conversion to text.
    if (V.typeId() != QMetaType::QString)
        return Default;
    const QString R = V.toString();
    return R.isNull() ? QStringLiteral("") : R;
}

int RegReadInteger(TRegRoot Root, const QString &Name, int Default, const QString &SubKey)
{
    QString Text;
    int V = 0;
    if (StoredText(Root, Name, SubKey, Text) && ParseSettingInteger(Text, V))
        return V;
    return Default;
}

bool RegReadBool(TRegRoot Root, const QString &Name, bool Default, const QString &SubKey)
{
    QString Text;
    bool V = false;
    if (StoredText(Root, Name, SubKey, Text) && ParseSettingBool(Text, V))
        return V;
    return Default;
}

QDateTime RegReadDate(TRegRoot Root, const QString &Name, const QString &SubKey, const QDateTime &Default)
{
    QString Text;
    QDateTime V;
    if (StoredText(Root, Name, SubKey, Text) && ParseSettingDate(Text, V))
        return V;
    return Default;
}

void RegWriteString(TRegRoot Root, const QString &Name, const QString &Value, const QString &SubKey)
{
    WriteValue(Root, Name, SubKey, Value);
}

void RegWriteInteger(TRegRoot Root, const QString &Name, int Value, const QString &SubKey)
{
    WriteValue(Root, Name, SubKey, QString::number(Value));
}

void RegWriteBool(TRegRoot Root, const QString &Name, bool Value, const QString &SubKey)
{
    WriteValue(Root, Name, SubKey, Value ? QStringLiteral("true") : QStringLiteral("false"));
}

void RegWriteDate(TRegRoot Root, const QString &Name, const QString &SubKey, const QDateTime &Value)
{
    WriteValue(Root, Name, SubKey, FormatSettingDate(Value));
}

// The settings table: a setting's type picks its reader and writer.

namespace {

QString ReadAs(const QString &Name, const QString &Default)
{
    return RegReadString(rrCurrentUser, Name, Default);
}

int ReadAs(const QString &Name, int Default)
{
    return RegReadInteger(rrCurrentUser, Name, Default);
}

bool ReadAs(const QString &Name, bool Default)
{
    return RegReadBool(rrCurrentUser, Name, Default);
}

QDateTime ReadAs(const QString &Name, const QDateTime &Default)
{
    return RegReadDate(rrCurrentUser, Name, QString(), Default);
}

void WriteAs(const QString &Name, const QString &Value)
{
    RegWriteString(rrCurrentUser, Name, Value);
}

void WriteAs(const QString &Name, int Value)
{
    RegWriteInteger(rrCurrentUser, Name, Value);
}

void WriteAs(const QString &Name, bool Value)
{
    RegWriteBool(rrCurrentUser, Name, Value);
}

void WriteAs(const QString &Name, const QDateTime &Value)
{
    RegWriteDate(rrCurrentUser, Name, QString(), Value);
}

} // namespace

// These four explicit instantiations provide the Read and Write that the header's extern
// declarations promise. A TSetting of any other type would have no definitions to link against.
template <typename T> T TSetting<T>::Read() const
{
    return ReadAs(Name, Default);
}

template <typename T> void TSetting<T>::Write(const T &Value) const
{
    WriteAs(Name, Value);
}

template struct TSetting<QString>;
template struct TSetting<int>;
template struct TSetting<bool>;
template struct TSetting<QDateTime>;

namespace {
TSetting<QString> RecentDatabase(int Number)
{
    // The number is appended with no separator, so Number 3 gives the name "Opened Database3".
    return {RegName::OpenedDatabase + QString::number(Number), QStringLiteral("")};
}
} // namespace

QString ReadRecentDatabase(int Number)
{
    return RecentDatabase(Number).Read();
}

void WriteRecentDatabase(int Number, const QString &FileName)
{
    RecentDatabase(Number).Write(FileName);
}

// Recent databases.

QStringList ReadRecentDatabases()
{
    QStringList L;
    for (int I = 1; I <= RecentDatabaseCount; ++I)
        L << ReadRecentDatabase(I);
    return L;
}

void AddRecentDatabase(const QString &FileName)
{
    // Example: with [A,B,C,"",""], adding B removes it, giving [A,C,"",""]. Padding makes that
    // [A,C,"","",""], and prepending gives [B,A,C,"","",""]. Only the first five entries are
    // written back, so a sixth entry is dropped. The padding also keeps L.at in range after
    // removeAll has taken out several copies.
    QStringList L = ReadRecentDatabases();
    L.removeAll(FileName);
    while (L.size() < RecentDatabaseCount)
        L << QStringLiteral("");
    L.prepend(FileName);
    for (int I = 1; I <= RecentDatabaseCount; ++I)
        WriteRecentDatabase(I, L.at(I - 1));
}

// Window placement.

QString FormBaseName(const QString &ComponentName)
{
    const qsizetype P = ComponentName.indexOf(QLatin1Char('_'));
    return P < 0 ? ComponentName : ComponentName.left(P);
}

void LoadFormPlacement(const QString &ComponentName, TFormPlacement &Placement)
{
    // The base name plus a blank prefixes each item, so "frmX_2" and "frmX" share the key "frmX
    // Height".
    const QString Base = FormBaseName(ComponentName) + QLatin1Char(' ');
    const int Height = RegReadInteger(rrCurrentUser, Base + RegName::FormHeight, Placement.Height, RegFormsSubKey);
    const int Width = RegReadInteger(rrCurrentUser, Base + RegName::FormWidth, Placement.Width, RegFormsSubKey);
    const int State =
        RegReadInteger(rrCurrentUser, Base + RegName::FormWindowState, Placement.WindowState, RegFormsSubKey);
    // Each read takes Placement's incoming field as its default, so a missing value leaves that
    // field unchanged. A stored state of 1 (minimized) becomes 0 (normal).
    Placement.Height = Height;
    Placement.Width = Width;
    Placement.WindowState = State == fwsMinimized ? fwsNormal : State;
}

void SaveFormPlacement(const QString &ComponentName, const TFormPlacement &Placement)
{
    const QString Base = FormBaseName(ComponentName) + QLatin1Char(' ');
    // While maximized, the size values from the last normal-state save are kept, so leaving
    // maximized later restores that earlier size.
    if (Placement.WindowState != fwsMaximized) {
        RegWriteInteger(rrCurrentUser, Base + RegName::FormHeight, Placement.Height, RegFormsSubKey);
        RegWriteInteger(rrCurrentUser, Base + RegName::FormWidth, Placement.Width, RegFormsSubKey);
    }
    RegWriteInteger(rrCurrentUser, Base + RegName::FormWindowState, Placement.WindowState, RegFormsSubKey);
}

// The earlier product registers its program under the system's "App Paths" key.
QString ReadPreviousVersionPath()
{
    // Reads from the machine's store under another organisation and application than the program's
    // own. A missing or non-text value gives "".
    QSettings S(QSettings::SystemScope, QStringLiteral("Microsoft"), QStringLiteral("Windows"));
    S.setFallbacksEnabled(false);
    const QVariant V = S.value(QStringLiteral("CurrentVersion/App Paths/Kelt5Rov.exe/Path"));
    if (V.typeId() != QMetaType::QString)
        return QStringLiteral("");
    return TrimBlanks(V.toString());
}
