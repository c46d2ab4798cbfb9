// Launch links: the text of a link of one of the application's URL schemes, read into its key
// and value pieces of the form key "(" value ")", and the login record the login window is
// handed. Percent escapes are undone so that a value keeps whatever it holds: the whole text is
// decoded only until its delimiters appear (a link may be escaped once or twice as a whole),
// then each key and value is decoded on its own, so an escaped parenthesis inside a value
// stays in the value and cannot add a piece. Each of those decodings stops after two passes:
// escapes nested deeper stay as they are, and reading a link costs time in proportion to its
// length. Escapes that do not form UTF-8 make the link unreadable. No state; any thread.
#pragma once

#include "shell/login/TQWndLoginCtrl.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace shell {

// formatUrlParam: the link's text with its escapes undone as far as its delimiters, and the
// first scheme of the list (each "scheme://") that occurs in it removed wherever it occurs. None
// without schemes or when an escape is not UTF-8.
std::optional<QString> formatUrlParam(const QString& url, const QStringList& schemes);

// GetOperateWithUrlText: the pieces before the last ")", each a key before its first "(" and
// the value after it, both with their escapes undone; a later piece of the same key wins, a
// piece without "(" is skipped, text after the last ")" is ignored. None when an escape is not
// UTF-8.
std::optional<QMap<QString, QString>> GetOperateWithUrlText(const QString& text);

// The whole reading of a link as the application receives it: the pieces, with "sType" "1"
// when the link is of the scheme "launcher.tqent" and "0" otherwise. None when the link is to
// be ignored (unreadable, or nothing left after the scheme).
std::optional<QMap<QString, QString>> ReadLaunchUrl(const QString& url, const QStringList& schemes);

// The login record of the pieces: account login for "userType" 1, else anonymous; the server
// address and the port up to their first ","; missing texts null, missing numbers 0.
UrlLoginParam UrlLoginRecord(const QMap<QString, QString>& dic);

} // namespace shell
