// A target-action pair: what an adaptor calls back with a dictionary. The target is held weakly;
// the callback runs with the target, held for the call, and the dictionary.
#pragma once

#include <QVariantMap>

#include <functional>
#include <memory>

using TargetCallback = std::function<void(const std::shared_ptr<void>& target, const QVariantMap& info)>;

// The callback that calls the member function on a target of that class.
template <class Target>
TargetCallback MemberCallback(void (Target::*action)(const QVariantMap&))
{
    return [action](const std::shared_ptr<void>& target, const QVariantMap& info) {
        (static_cast<Target*>(target.get())->*action)(info);
    };
}
