// Push messages on a desktop: a Unix socket in $XDG_RUNTIME_DIR that the running game
// listens on and `quorvel --push TITLE BODY` writes to. The socket is the user's alone
// (mode 0600, in a folder only they may write, and every peer's user checked); frames are
// bounded and checked; a bad one is dropped with a log line. The listener runs on its own
// thread; messages, tokens and log lines reach the game through the main-thread queue.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/push.h"

namespace qv {

class JsonWriter;
class MainThreadQueue;

// "$XDG_RUNTIME_DIR/quorvel.sock", or "" when the variable is not set.
std::string push_socket_path();

// Hands one message to the game listening at `path`; false with the reason.
bool send_push_message(const std::string& path, std::string_view title, std::string_view body, std::string& why);

class LocalPushChannel final : public PushService {
public:
    static constexpr int kMaxClients = 16;
    static constexpr int kFrameTimeoutMs = 2000;  // a frame begun must end within this

    explicit LocalPushChannel(MainThreadQueue& queue);
    ~LocalPushChannel() override;
    LocalPushChannel(const LocalPushChannel&) = delete;
    LocalPushChannel& operator=(const LocalPushChannel&) = delete;

    // Starts listening at `path`; false with the reason (then the game runs without pushes).
    bool listen(const std::string& path, std::string& why);
    void stop();
    bool listening() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    void on_token_received(TokenHandler h) override;
    // Messages that arrived before the first handler are handed to it, at the next drain.
    void on_message_received(MessageHandler h) override;
    void set_token_registration_on_init(bool on) override;

    int received() const { return received_.load(); }
    int dropped() const { return dropped_.load(); }
    int refused() const { return refused_.load(); }
    void dump(JsonWriter& w) const;

private:
    static constexpr size_t kMaxWaiting = 16;
    struct Handlers {
        TokenHandler token;
        MessageHandler message;
        // Messages that came before anybody listened (the game's first frame), in order.
        std::vector<PushMessage> waiting;
    };
    void serve();
    void log_later(std::string line);

    MainThreadQueue& queue_;
    std::shared_ptr<Handlers> handlers_ = std::make_shared<Handlers>();
    std::string path_;
    int fd_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> received_{0}, dropped_{0}, refused_{0};
    bool token_issued_ = false;
};

}  // namespace qv
