// Web requests: a page asked for by URL, its answer (status, body, error) delivered on the
// main thread. A waiting routine can wait for one (Wait::until). Clients are backends: a
// real one does the transfer on a worker thread; the offline one fails every request.
#pragma once

#include <memory>
#include <string>

#include "platform/core/scheduler.h"

namespace qv {

class WebRequest final : public PendingRequest {
public:
    explicit WebRequest(std::string url) : url_(std::move(url)) {}

    const std::string& url() const { return url_; }
    // Main thread: the answer has been delivered.
    bool done() const override { return done_; }
    // Done without an error: the transfer completed and the server did not answer 4xx/5xx.
    bool ok() const { return done_ && error_.empty(); }
    int status() const { return status_; }  // HTTP status; 0 when no answer came
    const std::string& body() const { return body_; }
    // Empty on success; otherwise one line saying what went wrong.
    const std::string& error() const { return error_; }

    // For clients, on the main thread.
    void complete(int status, std::string body, std::string error);

private:
    std::string url_;
    std::string body_;
    std::string error_;
    int status_ = 0;
    bool done_ = false;
};

using WebRequestPtr = std::shared_ptr<WebRequest>;

class WebClient {
public:
    virtual ~WebClient() = default;
    static constexpr int kDefaultTimeoutMs = 5000;

    // Starts a GET. Its answer arrives at the start of a later frame, through the app's
    // main-thread queue; a client made without a queue answers inside get().
    virtual WebRequestPtr get(const std::string& url, int timeout_ms = kDefaultTimeoutMs) = 0;

    // The one the app installed, or an offline client.
    static WebClient& current();
    static void install(WebClient* client);
};

class MainThreadQueue;

// For builds and runs without a network: every request fails, "no network", next frame.
class OfflineWebClient final : public WebClient {
public:
    explicit OfflineWebClient(MainThreadQueue* queue = nullptr) : queue_(queue) {}
    WebRequestPtr get(const std::string& url, int timeout_ms = kDefaultTimeoutMs) override;

private:
    MainThreadQueue* queue_;
};

}  // namespace qv
