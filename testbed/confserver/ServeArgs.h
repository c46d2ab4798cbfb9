// The checks of confserver's command line and the reasons a server did not start, shared by
// its modes: a number that is not a whole decimal number in range is refused, never wrapped
// or taken as 0, and a port in use or an unusable store folder is said as such.
#pragma once

#include "wbase/WTypes.h"

#include <cstdint>
#include <span>
#include <optional>
#include <string>

namespace confserver {

// A whole decimal number no larger than max: digits only, so "80x", "-1", "" and "+5" are none.
std::optional<uint32_t> Number(const char* text, uint32_t max);
// A port (0: a free one) or an application id: a number that fits 16 bits.
std::optional<uint16_t> Number16(const char* text);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}:code": an identifier and a 32-bit number; false for
// anything else.
bool GuidAndNumber(const char* text, GUID& id, uint32_t& code);
// "A:B" split at the first colon; false without one or with an empty A.
bool SplitPair(const std::string& text, std::string& first, std::string& second);

// An option a mode takes with a value, and the form that value must have, for the refusal.
struct OptionForm
{
    const char* name; // "--port"
    const char* form; // "a port: a whole number up to 65535 (0: a free one)"
};
inline constexpr const char* kPortForm = "a port: a whole number up to 65535 (0: a free one)";
inline constexpr const char* kAppForm = "an application id: a whole number up to 65535";
// Why the argument (with its value, null when none followed it) is refused, from the mode's
// options: an unknown argument, a known one without its value, or a value not of its form.
std::string RefusalReason(const std::string& arg, const char* value, std::span<const OptionForm> options);
// Prints "confserver: " and that reason on standard error, then the mode's usage; returns the
// usage's exit status.
int Refuse(const std::string& arg, const char* value, std::span<const OptionForm> options, int (*usage)());

// Why nothing can listen on 127.0.0.1:port over TCP ("port 80 is in use"), empty when a
// listen could be opened there now. For the message after a server failed to start.
std::string PortProblem(uint16_t port);
// The reason for the message of a server that did not start on that port (0: a free one):
// the port's problem when it has one, else a pointer to the log.
std::string WhyNotStarted(uint16_t port);
// Why the folder cannot hold a store (made when missing), empty when it can.
std::string FolderProblem(const std::string& folder);

} // namespace confserver
