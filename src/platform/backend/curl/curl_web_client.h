// The real web client: libcurl transfers on one worker thread (a multi handle, so a slow
// server never holds up another request), answers posted to the main-thread queue.
// Plain HTTP and HTTPS only, redirects followed a few times, bodies capped.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/web_request.h"

namespace qv {

class MainThreadQueue;

class CurlWebClient final : public WebClient {
public:
    static constexpr size_t kMaxBodyBytes = 4u << 20;

    explicit CurlWebClient(MainThreadQueue& queue);
    // Abandons transfers still running; their requests are never completed.
    ~CurlWebClient() override;
    CurlWebClient(const CurlWebClient&) = delete;
    CurlWebClient& operator=(const CurlWebClient&) = delete;

    WebRequestPtr get(const std::string& url, int timeout_ms = kDefaultTimeoutMs) override;

    struct Job;  // one transfer; internal

private:
    void work();

    MainThreadQueue& queue_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Job>> incoming_;
    void* multi_ = nullptr;  // CURLM*
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace qv
