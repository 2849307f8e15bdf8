// Push messages as the game talks to them: a registration-token event and a message event,
// both raised on the main thread. The desktop's push service is a local channel (see
// push_channel.h): `quorvel --push TITLE BODY` hands a message to the running game.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qv {

struct PushMessage {
    std::string from;  // the sender: the title given to --push
    std::string body;
};

class PushService {
public:
    using TokenHandler = std::function<void(std::string_view token)>;
    using MessageHandler = std::function<void(const PushMessage& message)>;

    virtual ~PushService() = default;
    // Handlers run on the main thread; a new one replaces the last. Null unsubscribes.
    virtual void on_token_received(TokenHandler h) = 0;
    virtual void on_message_received(MessageHandler h) = 0;
    // On: a registration token is issued (and its event raised) once the service runs.
    virtual void set_token_registration_on_init(bool on) = 0;

    // The one the app installed; null when the game runs without one.
    static PushService* current();
    static void install(PushService* s);
};

}  // namespace qv
