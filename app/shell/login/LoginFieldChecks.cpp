/*
 * Checks what the user typed at login and answers the message key of the first rule broken, so the
 * order of the tests decides which message appears. The room number, address and port are tested
 * one character at a time against fixed sets. The functions keep no state and change nothing
 * except the history list handed to AddToHistory.
 */
#include "shell/login/LoginFieldChecks.h"

namespace {

constexpr qsizetype kMaxRoomIDLength = 10;
constexpr qsizetype kMaxNickNameLength = 64;
constexpr qsizetype kMaxUserNameLength = 32;
constexpr qsizetype kMinPasswordLength = 4;
constexpr qsizetype kMaxPasswordLength = 32;
constexpr qsizetype kMaxHistory = 10;

// Each set also admits the line feed, as a pasted line may end with one.
const QString kDigits = QStringLiteral("0123456789\n");
const QString kAddressCharacters =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-\n");

bool IsSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// An empty text passes, so callers test for emptiness themselves.
bool InSet(const QString& text, const QString& set)
{
    for (const QChar c : text)
    {
        if (!set.contains(c))
            return false;
    }
    return true;
}

} // namespace

QString TrimSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Stopping at end means a text of blanks alone gives begin equal to end, hence an empty
    // result.
    while (begin < end && IsSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && IsSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

LoginFieldCheck CheckAnonymousLogin(const QString& roomID, const QString& nickName)
{
    if (roomID.isEmpty())
        return {"loginWnd_errorMsg_InputRoomID"};
    // Counted on the untrimmed text: nine digits with a space on each side make 11 and fail here,
    // though the trimmed number would fit.
    if (roomID.size() > kMaxRoomIDLength)
        return {"loginWnd_errorMsg_RoomIDLimit"};
    const QString trimmed = TrimSpacesAndTabs(roomID);
    // An inner tab is not caught here but by the digit set below, which answers RoomIDLimit.
    if (trimmed.contains(QLatin1Char(' ')))
        return {"loginWnd_errorMsg_RoomIDHasSpace"};
    // A number of spaces alone is no room number.
    if (trimmed.isEmpty() || !InSet(trimmed, kDigits))
        return {"loginWnd_errorMsg_RoomIDLimit"};
    if (nickName.isEmpty())
        return {"loginWnd_errorMsg_InputNickName"};
    if (nickName.size() > kMaxNickNameLength)
        return {"loginWnd_errorMsg_NickNameLimit"};
    return {};
}

LoginFieldCheck CheckAccountLogin(const QString& userName, const QString& password)
{
    const QString trimmed = TrimSpacesAndTabs(userName);
    // A name of spaces alone is no name: 1 to 32 characters after trimming.
    if (trimmed.isEmpty())
        return {"loginWnd_errorMsg_InputUserName"};
    if (trimmed.contains(QLatin1Char(' ')))
        return {"loginWnd_errorMsg_UserNameHasSpace"};
    if (trimmed.size() > kMaxUserNameLength)
        return {"loginWnd_errorMsg_UserNameLimit"};
    // From here on the name has passed, so every answer carries nameOk true, whatever the
    // password.
    if (password.isEmpty())
        return {"loginWnd_errorMsg_InputUserPsd", true};
    if (password.size() < kMinPasswordLength || password.size() > kMaxPasswordLength)
        return {"loginWnd_errorMsg_UserPsdLimit", true};
    return {nullptr, true};
}

const char* ServerSheetError(const QString& address, const QString& port)
{
    if (address.isEmpty())
        return "loginWnd_errorMsg_InputSrvAddres";
    if (!InSet(address, kAddressCharacters))
        return "loginWnd_errorMsg_SrvAddresNotFormat";
    if (port.isEmpty())
        return "loginWnd_errorMsg_InputSrvPort";
    if (!InSet(port, kDigits))
        return "loginWnd_errorMsg_SrvPortNotFormat";
    return nullptr;
}

void AddToHistory(QStringList& history, const QString& entry)
{
    if (history.contains(entry))
        return;
    // Only a new entry pushes one out; a repeated one has returned above and keeps its place.
    if (history.size() >= kMaxHistory)
        history.removeFirst();
    history.push_back(entry);
}

bool LoginClockValid(const QDateTime& now)
{
    return now >= QDateTime(QDate(2017, 8, 1), QTime(0, 0), Qt::LocalTime);
}
