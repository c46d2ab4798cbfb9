// The login servers as an address link ("TCP:host:port;" items) for the session layer and, with
// every name resolved to dotted IPv4 text, for the update check.
#pragma once

#include "meetingcore/config/ClientConfig.h"
#include "meetingcore/config/LoginParams.h"

#include <functional>
#include <optional>
#include <string>

constexpr uint32_t kDefaultLoginPort = 1089;
// The environment value that names another port for the product's login servers.
constexpr const char* kLoginPortVariable = "KES_LOGIN_PORT";

// Dotted IPv4 text of a host: the text itself when it is one, else the first IPv4 address that
// getaddrinfo gives; nothing when it does not resolve.
std::optional<std::string> ResolveIPv4(const std::string& host);
using AddrLinkResolver = std::function<std::optional<std::string>(const std::string&)>;

// The product's login port: KES_LOGIN_PORT when it names a port (1 to 65535), else 1089. The
// start script starts its loopback site there, and runs that share a machine each point it at
// a port of their own.
uint32_t DefaultLoginPort();
// The port every item carries: the set server port, else the product's.
uint32_t LoginPort(const NetworkParam& net);
std::string LoginAddrItem(const std::string& host, uint32_t port);

// Fills login.strLoginAddrLink from the last server address (as typed) when the user gives the
// server, else from the product's default servers. True when the link is not empty.
bool BuildLoginAddrLink(LoginParam& login, const NetworkParam& net, const ClientConfig& product);
// The same link with resolved addresses. A user-given server that does not resolve fails; a
// default server that does not resolve is skipped.
bool BuildLoginDomain(LoginParam& login, const NetworkParam& net, const ClientConfig& product,
                      const AddrLinkResolver& resolve = ResolveIPv4);
