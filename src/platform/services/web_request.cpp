// Web request state and the offline client.
#include "platform/services/web_request.h"

#include "platform/services/main_thread_queue.h"

namespace qv {

namespace {
WebClient* g_client = nullptr;
}

void WebRequest::complete(int status, std::string body, std::string error) {
    status_ = status;
    body_ = std::move(body);
    error_ = std::move(error);
    done_ = true;
}

WebClient& WebClient::current() {
    static OfflineWebClient offline;
    return g_client ? *g_client : offline;
}

void WebClient::install(WebClient* client) { g_client = client; }

WebRequestPtr OfflineWebClient::get(const std::string& url, int) {
    auto r = std::make_shared<WebRequest>(url);
    auto fail = [r] { r->complete(0, {}, "no network"); };
    if (queue_)
        queue_->post(fail);
    else
        fail();  // no loop to wait for: answered at once
    return r;
}

}  // namespace qv
