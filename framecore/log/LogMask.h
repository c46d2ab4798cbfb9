// Masking of secrets in text that is about to be logged. Commands are logged whole for
// diagnosis, and some carry passwords, login tokens and check codes; every log line that shows
// a command, a request or a reply goes through MaskSecrets first. The text that is sent stays
// unchanged: only the copy for the log is masked.
#pragma once

#include <string>
#include <string_view>

namespace Kestrune {

// The text that replaces every secret value. Fixed, so that the log gives away no length.
inline constexpr std::string_view kMaskedValue = "***";

// True for a field name that names a secret: it contains, ignoring case, "password",
// "passwd", "pwd", "token", "secret" or "checkcode" (UserPassword, RoomPassword, ChairPwd,
// Token, PublishToken, CheckCode, ChannelCheckCode …).
bool IsSecretFieldName(std::string_view name);

// A copy of text with the value of every secret field replaced by kMaskedValue. Recognised:
//   XML elements   <Token val="v"/>, <Token a="v">text</Token>: every attribute value and the
//                  text up to the next '<'
//   attributes     UserPassword="v" or ='v'
//   key and value  CheckCode=v, CheckCode: v, "Token":"v" (quoted values up to the closing
//                  quote, bare values up to a blank or one of ,;&)]}<>")
// Anything else is copied unchanged.
std::string MaskSecrets(std::string_view text);

} // namespace Kestrune
