/*
 * Reads and writes the UUID text through one shared secret store, made on first use or installed
 * by SetSecretStore.
 */
#include "shell/services/KeychainStore.h"

#include "shell/TQLogAdaptor.h"

#include <mutex>

namespace {

std::mutex g_storeMutex;
std::shared_ptr<platform::ISecretStore> g_store;

std::shared_ptr<platform::ISecretStore> Store()
{
    // The lock covers making the store, so threads arriving together get the same one. Callers
    // hold their own reference, so a store replaced meanwhile lives until their call ends.
    std::lock_guard lock(g_storeMutex);
    if (!g_store)
        g_store = platform::CreateDesktopSecretStore();
    return g_store;
}

} // namespace

void KeychainStore::SetSecretStore(std::shared_ptr<platform::ISecretStore> store)
{
    std::lock_guard lock(g_storeMutex);
    g_store = std::move(store);
}

void KeychainStore::saveUuid(const QString& uuid, const QString& service)
{
    if (Store()->Store(service.toStdString(), uuid.toStdString()))
        TQLogAdaptor::Log(QStringLiteral("success"));
}

std::optional<QString> KeychainStore::readUuidWithService(const QString& service)
{
    std::string secret;
    if (!Store()->Lookup(service.toStdString(), secret))
        return std::nullopt;
    return QString::fromStdString(secret);
}
