// libcurl's multi interface on one thread: new jobs are added under the lock, the thread
// sleeps in curl_multi_poll until a socket or curl_multi_wakeup stirs it.
#include "platform/backend/curl/curl_web_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

#include "platform/services/main_thread_queue.h"

namespace qv {

// Runs HTTP GETs on a background thread and posts each outcome to the queue. get() wraps a
// configured easy handle in a Job, puts it in incoming_ and wakes the worker; work() moves it to
// its own running list, drives the transfer and posts complete(). mutex_ guards incoming_ and
// stopping_. While the worker runs, other threads touch the multi handle only through
// curl_multi_wakeup. A Job must keep its heap address, because its easy handle holds pointers to
// it and to its error buffer.
struct CurlWebClient::Job {
    WebRequestPtr request;
    CURL* easy = nullptr;
    std::string body;
    char error[CURL_ERROR_SIZE] = {};
    bool too_big = false;
};

namespace {

std::once_flag g_curl_init;

size_t on_data(char* data, size_t size, size_t count, void* user) {
    auto* job = static_cast<CurlWebClient::Job*>(user);
    size_t n = size * count;
    // Checked before appending, so the body never grows past the limit; exactly the limit still
    // passes.
    if (job->body.size() + n > CurlWebClient::kMaxBodyBytes) {
        job->too_big = true;
        return 0;  // aborts the transfer
    }
    job->body.append(data, n);
    return n;
}

std::string describe(CURLcode code, const char* detail, long status, bool too_big) {
    // Tested first because the aborted transfer also reports a write error, which would hide the
    // real reason.
    if (too_big) return "the answer is larger than " + std::to_string(CurlWebClient::kMaxBodyBytes) + " bytes";
    if (code != CURLE_OK) return detail && *detail ? detail : curl_easy_strerror(code);
    // To libcurl an HTTP error page is a successful transfer, so the status is checked separately.
    // Its body is still delivered with the error.
    if (status >= 400) return "HTTP " + std::to_string(status);
    return {};
}

}  // namespace

CurlWebClient::CurlWebClient(MainThreadQueue& queue) : queue_(queue) {
    std::call_once(g_curl_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    // Started last, since work() reads multi_ at once.
    worker_ = std::thread([this] { work(); });
}

CurlWebClient::~CurlWebClient() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    // The worker must have ended before the multi handle it uses is freed.
    worker_.join();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

WebRequestPtr CurlWebClient::get(const std::string& url, int timeout_ms) {
    auto job = std::make_unique<Job>();
    job->request = std::make_shared<WebRequest>(url);
    WebRequestPtr r = job->request;
    CURL* e = curl_easy_init();
    if (!e) {
        // Even this failure goes through the queue, so callers get it the same way as any other
        // result.
        queue_.post([r] { r->complete(0, {}, "cannot start a transfer"); });
        return r;
    }
    job->easy = e;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Stops libcurl from using signals for timeouts, which do not mix with threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(timeout_ms));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(timeout_ms));
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same schemes, so one cannot lead to a file: address.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Quorvel/0.1");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, job.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, job->error);
    curl_easy_setopt(e, CURLOPT_PRIVATE, job.get());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        incoming_.push_back(std::move(job));
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    return r;
}

void CurlWebClient::work() {
    CURLM* multi = static_cast<CURLM*>(multi_);
    std::vector<std::unique_ptr<Job>> running, fresh;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Tested before the swap, so fresh is empty on leaving and the cleanup below needs to
            // cover only running and incoming_.
            if (stopping_) break;
            fresh.swap(incoming_);
        }
        for (auto& j : fresh) {
            curl_multi_add_handle(multi, j->easy);
            running.push_back(std::move(j));
        }
        fresh.clear();
        int still = 0;
        curl_multi_perform(multi, &still);
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            CURL* e = m->easy_handle;
            Job* job = nullptr;
            curl_easy_getinfo(e, CURLINFO_PRIVATE, reinterpret_cast<char**>(&job));
            long status = 0;
            curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
            // The result is read from m before the handle is removed, because removal invalidates
            // the message.
            std::string error = describe(m->data.result, job->error, status, job->too_big);
            curl_multi_remove_handle(multi, e);
            curl_easy_cleanup(e);
            WebRequestPtr r = job->request;
            // The request, body and error text are taken out of the job first; erasing it from
            // running below destroys it.
            std::string body = std::move(job->body);
            queue_.post([r, status, body = std::move(body), error = std::move(error)]() mutable {
                r->complete(int(status), std::move(body), std::move(error));
            });
            for (auto it = running.begin(); it != running.end(); ++it)
                if (it->get() == job) {
                    running.erase(it);
                    break;
                }
        }
        // A wakeup sent before the poll begins still makes it return at once, so a job queued
        // after the swap does not wait out the second.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& j : running) {
        // A handle must leave the multi before it is freed. No completion is posted for these
        // jobs.
        curl_multi_remove_handle(multi, j->easy);
        curl_easy_cleanup(j->easy);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // These were never added to the multi, so freeing the easy handle is enough.
    for (auto& j : incoming_) curl_easy_cleanup(j->easy);
    incoming_.clear();
}

}  // namespace qv
