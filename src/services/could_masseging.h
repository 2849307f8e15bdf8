// CouldMasseging: push messages become local notifications. At start it subscribes to the
// push service's token and message events and registers the one channel, "channel_id";
// each message gives one notification a second later. No other notification is scheduled.
#pragma once

#include <memory>
#include <string_view>

#include "platform/core/engine.h"

namespace qv {

struct PushMessage;

class CouldMasseging : public Behaviour {
public:
    void start() override;
    void on_destroy() override;

    void OnTokenReceived(std::string_view token);
    void OnMessageReceived(const PushMessage& e);
};

}  // namespace qv
