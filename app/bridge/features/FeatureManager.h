// Fetches the client's feature switches from the service back end through the application's
// feature model and hands them to the configuration centre through ConfigChannelAdapter. Two
// sets: the local set (this client's switches, versioned and cached by the feature model) and
// the network set (the company's switches, fetched when a room is entered). No state of its own:
// it works with the installed feature services (FeatureServices.h) and does nothing without the
// ones a call needs.
//
// Sent on the main thread. A request's completion may come on any thread: it is posted to the
// main thread before it touches the channel or the services, except the network set's answer
// when it comes on the main thread itself, which is applied at once.
#pragma once

#include "bridge/features/LocalFeatureJSONModel.h"

#include <QtGlobal>

#include <memory>

class FeatureManager
{
public:
    FeatureManager() = delete;

    // Without a local-feature address the cached set is applied at once and nothing is asked;
    // otherwise localConfigFeature with the address, the application key and the version.
    static void localFeatureSet();
    // Sends the local request with the version of the set the client holds. An answer marked
    // "isLatest" applies the cached set, any other answer is applied and cached; either way its
    // "featureVersion" is stored. Without an answer the cached set is applied and the error
    // logged.
    static void localConfigFeature(const std::shared_ptr<LocalFeatureJSONModel>& model);
    // Requests the company's network set (networkConfigureFeature).
    static void obtainNetworkFeatureWithCompanyID(quint64 companyId);
    // An answer replaces every plain switch of the channel (cleared first); a null answer or a
    // failed request changes nothing.
    static void networkConfigureFeature(const std::shared_ptr<LocalFeatureJSONModel>& model);
    // Drops the feature model's stored local set.
    static void clearFeature();
    // Logs whether this is a test build, then the channel's value of every switch of the last
    // network answer, one "key = %s and value = %s" line each.
    static void printFeature();
};
