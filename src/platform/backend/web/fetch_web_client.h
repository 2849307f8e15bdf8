// Web requests in the browser: the page's fetch(), with a timeout through an abort
// signal, answers handed to the main-thread queue like the desktop client's. The browser's
// own rules stand: a server that does not allow this page's origin (CORS) fails the
// request as a network error. Plain HTTP and HTTPS only; bodies capped.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/services/web_request.h"

namespace qv {

class MainThreadQueue;

class FetchWebClient final : public WebClient {
public:
    static constexpr int kMaxBodyBytes = 4 << 20;

    explicit FetchWebClient(MainThreadQueue& queue);
    // Answers still on their way are dropped; their requests are never completed.
    ~FetchWebClient() override;
    FetchWebClient(const FetchWebClient&) = delete;
    FetchWebClient& operator=(const FetchWebClient&) = delete;

    WebRequestPtr get(const std::string& url, int timeout_ms = kDefaultTimeoutMs) override;

    // From the page's script when a fetch ends; internal.
    void answer(int id, int status, std::string body, std::string error);

private:
    MainThreadQueue& queue_;
    std::unordered_map<int, WebRequestPtr> pending_;
    int next_id_ = 1;
};

}  // namespace qv
