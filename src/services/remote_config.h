// RemoteConfig: starts the remote configuration service with empty defaults and offers a
// fetch (then activation) and a dump of the two forced-update keys. Both only write to the
// debug log; nothing in the game compares versions or prompts an update.
#pragma once

#include <memory>

#include "platform/core/engine.h"
#include "platform/services/remote_config.h"

namespace qv {

// The pending task a fetch answers with; done once its continuation has run.
struct FetchTask {
    TaskOutcome outcome = TaskOutcome::kPending;
    bool done = false;
};

class RemoteConfig : public Behaviour {
public:
    DependencyStatus dependencyStatus = DependencyStatus::kUnavailableOther;
    bool isRemoteConfigReady = false;

    void start() override;
    void on_destroy() override;

    void FetchRemoteConfig();
    std::shared_ptr<FetchTask> FetchDataAsync();
    void ShowData();

private:
    void InitializeRemoteConfig();
    void FetchComplete(const std::shared_ptr<FetchTask>& fetchTask);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
