// AnalyticsInitial: at start, one login event, the push service's token registration on, and
// data collection switched on once the dependency check has answered.
#pragma once

#include <memory>

#include "platform/core/engine.h"

namespace qv {

class AnalyticsInitial : public Behaviour {
public:
    // The service family's app handle: set once the check answers available; nothing reads it.
    bool app = false;

    void start() override;
    void on_destroy() override { alive_.reset(); }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
