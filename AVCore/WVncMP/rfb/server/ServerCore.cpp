/*
 * Defines the process-wide settings of the RFB server, each with its name, its description and its
 * default. The objects are static, and the connection and security code reads them directly when
 * it needs a value. When a change takes effect therefore depends on the reader: the protocol
 * version is fixed when a connection is constructed, while the security types are looked up during
 * each handshake.
 */
#include "WVncMP/rfb/server/ServerCore.h"

#include <climits>

namespace rfb {

// The default is 256 * 1024, that is 256 KiB.
IntParameter Server::maxCutText("MaxCutText",
                                "Maximum permitted length of an incoming clipboard update", 262144);
IntParameter Server::blacklistThreshold(
    "BlacklistThreshold",
    "The number of unauthenticated connection attempts allowed from any individual host before "
    "that host is black-listed",
    5);
IntParameter Server::blacklistTimeout(
    "BlacklistTimeout",
    "The initial timeout applied when a host is first black-listed.  The host cannot re-attempt "
    "a connection until the timeout expires.",
    10);
// The lower bound of 0 keeps "no timeout" a legal value; the default of 3600 seconds is one hour.
IntParameter Server::idleTimeout(
    "IdleTimeout",
    "The number of seconds after which an idle VNC connection will be dropped (zero means no "
    "timeout)",
    3600, 0, INT_MAX);
// Counted in milliseconds, unlike IdleTimeout, which is in seconds: 20000 is 20 seconds.
IntParameter Server::clientWaitTimeMillis(
    "ClientWaitTimeMillis",
    "The number of milliseconds to wait for a client which is no longer responding", 20000, 0,
    INT_MAX);
// Every connection costs buffers and a share of the one thread; a flood of them must not
// exhaust the host.
IntParameter Server::maxConnections(
    "MaxConnections", "The number of viewer connections the server accepts at the same time", 64, 1,
    INT_MAX);
BoolParameter Server::compareFB(
    "CompareFB", "Perform pixel comparison on framebuffer to reduce unnecessary updates", true);
// When set, SConnection announces 3.3 instead of 3.8. Connections that already exist keep the
// version they were constructed with.
BoolParameter Server::protocol3_3(
    "Protocol3.3",
    "Always use protocol version 3.3 for backwards compatibility with badly-behaved clients",
    false);
BoolParameter Server::alwaysShared(
    "AlwaysShared",
    "Always treat incoming connections as shared, regardless of the client-specified setting",
    false);
BoolParameter Server::neverShared(
    "NeverShared",
    "Never treat incoming connections as shared, regardless of the client-specified setting",
    false);
BoolParameter Server::disconnectClients(
    "DisconnectClients",
    "Disconnect existing clients if an incoming connection is non-shared. If combined with "
    "NeverShared then new connections will be refused while there is a client active",
    true);
BoolParameter Server::acceptKeyEvents("AcceptKeyEvents",
                                      "Accept key press and release events from clients.", true);
BoolParameter Server::acceptPointerEvents(
    "AcceptPointerEvents", "Accept pointer press and release events from clients.", true);
BoolParameter Server::acceptCutText("AcceptCutText", "Accept clipboard updates from clients.",
                                    true);
BoolParameter Server::sendCutText("SendCutText", "Send clipboard changes to clients.", true);
BoolParameter Server::queryConnect(
    "QueryConnect", "Prompt the local user to accept or reject incoming connections.", false);
// The order matters: it is the order offered to the viewer, and a 3.3 viewer is given the first
// entry. Names other than None and VncAuth are dropped by the standard factory, and if nothing is
// left the viewer is refused.
StringParameter Server::securityTypes(
    "SecurityTypes",
    "Specify which security scheme to use for incoming connections (None, VncAuth)", "VncAuth");
// Takes the place of SecurityTypes when the connection was made as a reverse one. With the default
// None such a connection completes without a password exchange.
StringParameter Server::reverseSecurityTypes(
    "ReverseSecurityTypes", "Specify encryption scheme to use for reverse connections (None)",
    "None");
// Consulted only while the "Password" parameter is empty. With both empty, VncAuth, the default
// security type, fails with "No password configured for VNC Auth".
StringParameter Server::passwordFile("PasswordFile", "Password file for VNC authentication", "");

} // namespace rfb
