// The login window's checks of what the user typed, apart from the window: the room number and
// nickname of an anonymous login, the user name and password of an account login, the server
// address and port of the server-settings sheet, the name histories and the clock. Each failed
// check answers the key of its message.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

struct LoginFieldCheck
{
    const char* errorKey = nullptr; // null: passed
    // Account login: the user name passed (it joins the history even when the password fails).
    bool nameOk = false;
    bool ok() const { return errorKey == nullptr; }
};

// Spaces and tabs off both ends; other white space stays.
QString TrimSpacesAndTabs(const QString& text);

// Room number: 1 to 10 characters counted before trimming, digits only, no inner space.
// Nickname: 1 to 64 characters.
LoginFieldCheck CheckAnonymousLogin(const QString& roomID, const QString& nickName);
// User name: 1 to 32 characters after trimming, no inner space. Password: 4 to 32 characters.
LoginFieldCheck CheckAccountLogin(const QString& userName, const QString& password);
// Only while the custom-server box is on: the address (letters, digits, "." and "-") and the
// port (digits), each not empty.
const char* ServerSheetError(const QString& address, const QString& port);

// Appends an entry that is not there yet; a history of 10 or more loses its oldest entry first.
void AddToHistory(QStringList& history, const QString& entry);

// The secure connections need a clock not earlier than 1 August 2017, local time.
bool LoginClockValid(const QDateTime& now);
