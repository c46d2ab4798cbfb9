// What the feature switch tests share: a data container started on the real framework (its
// configuration channel bound to the framework's real configuration centre), fakes of the
// application services the feature code calls, and the Qt log lines a test wrote.
#pragma once

#include "bridge/features/FeatureServices.h"
#include "frameclient/FrameClient.h"
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "sessionmanager/sessionmanager.h"

#include "TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace featuretest {

// A conference data container started as the program starts it, with the session layer as its
// only component module, in a throw-away home and data folder.
class StartedContainer
{
public:
    StartedContainer() : m_dir("bridge-features")
    {
        const char* home = std::getenv("HOME");
        m_oldHome = home ? home : "";
        setenv("HOME", m_dir.Path().c_str(), 1);
        DefaultMainLoop().BindToCurrentThread();
        FrameSetComponentModules({SessionManager_GetFuncTable});
        m_started = container.Init("", m_dir.Path().c_str());
    }
    ~StartedContainer()
    {
        container.Release();
        setenv("HOME", m_oldHome.c_str(), 1);
    }
    StartedContainer(const StartedContainer&) = delete;
    StartedContainer& operator=(const StartedContainer&) = delete;

    bool Started() const { return m_started; }

    CConfDataContainer container{nullptr};

private:
    kes_test::TempDir m_dir;
    std::string m_oldHome;
    bool m_started = false;
};

// The device description: a fixed table, safe to read on any thread.
class FakeDeviceParams final : public IDeviceParamsSource
{
public:
    explicit FakeDeviceParams(QMap<QString, QString> params) : m_params(std::move(params)) {}
    QMap<QString, QString> getDeviceParamsDic() override { return m_params; }

private:
    const QMap<QString, QString> m_params;
};

// The feature model: keeps each request with its completion for the test to answer, and
// records what the manager asks of it and on which thread.
class FakeFeatureModel final : public IFeatureModel
{
public:
    struct Request
    {
        std::shared_ptr<LocalFeatureJSONModel> model;
        FeatureCompletion completion;
    };

    void setLocalFeatureVersion(int version) override { localFeatureVersion = version; }
    void obtainLocalFeatureWith(const std::shared_ptr<LocalFeatureJSONModel>& model,
                                FeatureCompletion completion) override
    {
        localRequests.push_back({model, std::move(completion)});
    }
    void obtainNetworkFeatureWith(const std::shared_ptr<LocalFeatureJSONModel>& model,
                                  FeatureCompletion completion) override
    {
        networkRequests.push_back({model, std::move(completion)});
    }
    std::optional<QJsonObject> obtainLocalFeature() override { return storedLocal; }
    bool saveFeatureToLocal() override
    {
        saveThreads.push_back(std::this_thread::get_id());
        return true;
    }
    void clearFeature() override { ++clears; }
    std::optional<QJsonObject> obtainNetworkFeature() override { return lastNetwork; }

    int localFeatureVersion = -1;
    std::vector<Request> localRequests;
    std::vector<Request> networkRequests;
    std::optional<QJsonObject> storedLocal;
    std::optional<QJsonObject> lastNetwork;
    std::vector<std::thread::id> saveThreads;
    int clears = 0;
};

class FakeFrontManager final : public ILoginFrontManager
{
public:
    bool isPublicLoginType() override { return isPublic; }
    QString serverAddressByUrlKey(const QString& key) override { return addresses.value(key); }
    QString configUrl() override { return baseUrl; }

    bool isPublic = true;
    QMap<QString, QString> addresses;
    QString baseUrl;
};

class FakeGlobalMethods final : public IGlobalMethods
{
public:
    QString appKey(bool isPublic) override { return isPublic ? "public-key" : "login-type-key"; }
    QString productVersion() override { return "4.2.0.7"; }
    bool isTestApp() override { return testApp; }

    bool testApp = false;
};

class FakeVersionDefault final : public ILocalFeatureVersionDefault
{
public:
    qint64 localFeatureVersion() override { return version; }
    void setLocalFeatureVersion(qint64 value) override { version = value; }

    qint64 version = 0;
};

// The services of one test, installed while it lives.
struct InstalledFakes
{
    InstalledFakes()
    {
        InstallFeatureServices({model, deviceParams, front, globals, versionDefault});
    }
    ~InstalledFakes() { InstallFeatureServices({}); }
    InstalledFakes(const InstalledFakes&) = delete;
    InstalledFakes& operator=(const InstalledFakes&) = delete;

    std::shared_ptr<FakeFeatureModel> model = std::make_shared<FakeFeatureModel>();
    std::shared_ptr<FakeDeviceParams> deviceParams = std::make_shared<FakeDeviceParams>(QMap<QString, QString>{});
    std::shared_ptr<FakeFrontManager> front = std::make_shared<FakeFrontManager>();
    std::shared_ptr<FakeGlobalMethods> globals = std::make_shared<FakeGlobalMethods>();
    std::shared_ptr<FakeVersionDefault> versionDefault = std::make_shared<FakeVersionDefault>();
};

// The Qt log lines (debug to fatal) written while it lives, in order.
class QtLogLines
{
public:
    QtLogLines() : m_outer(Current())
    {
        Current() = this;
        m_previous = qInstallMessageHandler(&QtLogLines::Handle);
    }
    ~QtLogLines()
    {
        qInstallMessageHandler(m_previous);
        Current() = m_outer;
    }
    QtLogLines(const QtLogLines&) = delete;
    QtLogLines& operator=(const QtLogLines&) = delete;

    QStringList Lines() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lines;
    }
    // Whether a line holds the text.
    bool Contains(const QString& text) const
    {
        for (const QString& line : Lines())
            if (line.contains(text))
                return true;
        return false;
    }

private:
    static QtLogLines*& Current()
    {
        static QtLogLines* current = nullptr;
        return current;
    }
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        QtLogLines* lines = Current();
        std::lock_guard<std::mutex> guard(lines->m_mutex);
        lines->m_lines.append(message);
    }

    // A capture made while another one lives takes the lines until it ends.
    QtLogLines* const m_outer;
    mutable std::mutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

inline QJsonObject JsonObject(const char* text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

} // namespace featuretest
