// The accounts the loopback login site knows when none are named: what a person trying the
// client types (README.md lists them). Each password is the account's name, and every name is
// long enough to pass the client's own password check (4 to 32 characters).
#pragma once

#include "testbed/conf/LoginTestServer.h"

namespace testbed::conf {

struct SiteAccount
{
    const char* user;
    const char* password;
};

inline constexpr SiteAccount kSiteAccounts[] = {
    {"demo", "demo"}, {"alice", "alice"}, {"brian", "brian"}, {"carol", "carol"}};

// The first user id the site gives; the accounts take the ids from it in the order above.
inline constexpr uint32_t kFirstSiteUserID = 1001;

// Adds an account as the site numbers them: the next user id and the node "node-<user>".
void AddSiteAccount(FrontBehaviour& front, const std::string& user, const std::string& password);
// Adds every account of kSiteAccounts.
void AddSiteAccounts(FrontBehaviour& front);

} // namespace testbed::conf
