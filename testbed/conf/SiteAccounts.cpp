/*
 * Fills a front behaviour's account map, one account at a time or from the built-in table.
 */
#include "testbed/conf/SiteAccounts.h"

namespace testbed::conf {

void AddSiteAccount(FrontBehaviour& front, const std::string& user, const std::string& password)
{
    // The size is read before the subscript inserts, so an empty map gives 1001 first, then 1002.
    front.accounts[user] = {password, static_cast<uint32_t>(kFirstSiteUserID + front.accounts.size()), "node-" + user};
}

void AddSiteAccounts(FrontBehaviour& front)
{
    for (const SiteAccount& account : kSiteAccounts)
        AddSiteAccount(front, account.user, account.password);
}

} // namespace testbed::conf
