// LocalPushChannel. One thread polls the listening socket, a wake-up pipe and up to
// kMaxClients connections; each connection has its own frame reader, so several senders
// at once never mix their bytes. Replies: "ok\n" for a message taken, "bad\n" for a frame
// dropped; a connection that breaks the framing or stalls mid-frame is closed.
#include "platform/services/push_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/services/main_thread_queue.h"
#include "platform/services/push_frame.h"

namespace qv {

namespace {

// Carries a message from a second process to the running game over a Unix socket.
// send_push_message frames it, connects, checks who listens and waits for a short reply; on the
// other side serve accepts senders, reads frames and posts each message to the main-thread queue.
// The worker never calls the handlers itself: queued steps do that on the main thread and hold
// them weakly, so a message step left in the queue does nothing once the channel is gone. listen
// fills in the descriptors before the thread starts, and stop joins it before closing them.
bool make_address(const std::string& path, sockaddr_un& a, std::string& why) {
    a = {};
    a.sun_family = AF_UNIX;
    // The size must leave room for the closing zero that is copied too: with a 108-byte sun_path,
    // 107 characters is the longest path.
    if (path.size() >= sizeof a.sun_path) return why = "the socket path is too long", false;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The user at the other end of a connected Unix socket.
bool peer_is_us(int fd, uid_t* peer = nullptr) {
    ucred cr{};
    socklen_t len = sizeof cr;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cr, &len) != 0) return false;
    if (peer) *peer = cr.uid;
    return cr.uid == geteuid();
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

using Clock = std::chrono::steady_clock;

}  // namespace

std::string push_socket_path() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || !*dir) return {};
    return std::string(dir) + "/quorvel.sock";
}

bool send_push_message(const std::string& path, std::string_view title, std::string_view body, std::string& why) {
    std::string frame;
    if (!encode_push_frame(title, body, frame, why)) return false;
    sockaddr_un a;
    if (!make_address(path, a, why)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return why = std::strerror(errno), false;
    bool ok = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        why = errno == ENOENT || errno == ECONNREFUSED ? "the game is not running" : std::strerror(errno);
    } else if (!peer_is_us(fd)) {
        why = "the socket is another user's";  // never hand a message to somebody else's listener
    } else if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size())) {
        why = std::strerror(errno);
    } else {
        // Reading at most 7 bytes into a zeroed 8 leaves the reply terminated for strncmp. The
        // listener answers once the message is queued, so "ok" does not mean that a handler has
        // run; a close without a reply gives n = 0 and counts as no answer.
        char reply[8] = {};
        pollfd p{fd, POLLIN, 0};
        ssize_t n = poll(&p, 1, 3000) > 0 ? recv(fd, reply, sizeof reply - 1, 0) : -1;
        ok = n > 0 && std::strncmp(reply, "ok", 2) == 0;
        if (!ok) why = n > 0 ? "the game refused the message" : "the game did not answer";
    }
    close(fd);
    return ok;
}

LocalPushChannel::LocalPushChannel(MainThreadQueue& queue) : queue_(queue) {}

LocalPushChannel::~LocalPushChannel() { stop(); }

void LocalPushChannel::log_later(std::string line) {
    queue_.post([line = std::move(line)] { debug_log("%s", line.c_str()); });
}

bool LocalPushChannel::listen(const std::string& path, std::string& why) {
    stop();
    if (path.empty()) return why = "XDG_RUNTIME_DIR is not set", false;
    // The folder must be the user's own and closed to others, or the socket is not private.
    struct stat st{};
    const std::string dir = folder_of(path);
    if (stat(dir.c_str(), &st) != 0) return why = dir + ": " + std::strerror(errno), false;
    // 022 masks the write bits of group and others: 0700 and 0755 pass, 0775 is refused.
    if (st.st_uid != geteuid() || (st.st_mode & 022)) return why = dir + " is not private to this user", false;
    sockaddr_un a;
    if (!make_address(path, a, why)) return false;
    // A socket left by a game that ended is removed; one a running game listens on is kept.
    if (lstat(path.c_str(), &st) == 0) {
        // lstat does not follow a symbolic link, so a link at the path is refused rather than
        // removed.
        if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) return why = path + " exists and is not our socket", false;
        int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool live = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (probe >= 0) close(probe);
        if (live) return why = "another running game listens at " + path, false;
        // bind fails on a name that exists, so the stale one must go first.
        unlink(path.c_str());
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return why = std::strerror(errno), false;
    // The mode is narrowed before listen, because a socket that is not yet listening takes no
    // connections. The reason is built before close and unlink, which could change errno.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || chmod(path.c_str(), 0600) != 0 ||
        ::listen(fd, 8) != 0) {
        why = path + ": " + std::strerror(errno);
        close(fd);
        unlink(path.c_str());
        return false;
    }
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        why = std::strerror(errno);
        close(fd);
        unlink(path.c_str());
        return false;
    }
    fd_ = fd;
    path_ = path;
    stopping_ = false;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void LocalPushChannel::stop() {
    if (fd_ < 0) return;
    // Set before the byte is written, so the woken thread sees it. The flag alone would end the
    // loop after at most one 100 ms poll; the byte in the pipe ends it sooner.
    stopping_ = true;
    char c = 1;
    (void)!write(wake_[1], &c, 1);
    thread_.join();
    close(fd_);
    close(wake_[0]);
    close(wake_[1]);
    fd_ = wake_[0] = wake_[1] = -1;
    unlink(path_.c_str());
}

void LocalPushChannel::on_token_received(TokenHandler h) { handlers_->token = std::move(h); }
void LocalPushChannel::on_message_received(MessageHandler h) {
    handlers_->message = std::move(h);
    if (!handlers_->message || handlers_->waiting.empty()) return;
    std::weak_ptr<Handlers> weak = handlers_;
    queue_.post([weak] {
        auto hs = weak.lock();
        if (!hs) return;
        std::vector<PushMessage> waiting;
        // Taken out first, so a handler that registers again during the loop finds the list empty
        // and nothing is delivered twice. The handler is tested for each message because one may
        // unsubscribe.
        waiting.swap(hs->waiting);
        for (const PushMessage& m : waiting)
            if (hs->message) hs->message(m);
    });
}

// A local channel has no server to register with; the token is a random name for this
// run, handed to the handler and kept nowhere else.
void LocalPushChannel::set_token_registration_on_init(bool on) {
    if (!on || token_issued_) return;
    token_issued_ = true;
    std::random_device rd;
    std::string token;
    static const char* kHex = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) token += kHex[rd() & 15];
    std::weak_ptr<Handlers> weak = handlers_;
    queue_.post([weak, token] {
        if (auto h = weak.lock(); h && h->token) h->token(token);
    });
}

void LocalPushChannel::serve() {
    struct Client {
        int fd;
        PushFrameReader reader;
        Clock::time_point frame_started;
    };
    std::vector<Client> clients;
    std::vector<pollfd> fds;
    std::vector<PushFrameReader::Event> events;
    char buf[1024];
    while (!stopping_) {
        // Rebuilt each round to match the clients: slot 0 is the listening socket, slot 1 the
        // wake-up pipe, and client i sits at i + 2.
        fds.clear();
        fds.push_back({fd_, POLLIN, 0});
        fds.push_back({wake_[0], POLLIN, 0});
        for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
        // The timeout lets a stalled frame be noticed when no descriptor has news.
        poll(fds.data(), fds.size(), 100);
        if (stopping_) break;
        const auto now = Clock::now();
        // Connections are only marked in the loop, as erasing one there would shift the others
        // away from their slots in fds.
        std::vector<bool> drop(clients.size(), false);
        for (size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            const short re = fds[i + 2].revents;
            if (re & (POLLIN | POLLHUP | POLLERR)) {
                // One read per round; poll reports again what is left. A full 4100-byte frame
                // therefore takes at least five rounds of 1024 bytes.
                ssize_t n = recv(c.fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    if (c.reader.mid_frame()) {
                        ++dropped_;
                        log_later("Push channel: dropped a frame cut short");
                    }
                    drop[i] = true;
                    continue;
                }
                const bool was_mid = c.reader.mid_frame();
                events.clear();
                c.reader.feed(std::string_view(buf, size_t(n)), events);
                for (auto& e : events) {
                    if (e.kind == PushFrameReader::Event::Kind::kMessage) {
                        ++received_;
                        std::weak_ptr<Handlers> weak = handlers_;
                        queue_.post([weak, m = std::move(e.message)] {
                            auto h = weak.lock();
                            if (!h) return;
                            // Without a handler the first 16 messages are kept for
                            // on_message_received to deliver, and later ones are discarded.
                            if (h->message)
                                h->message(m);
                            else if (h->waiting.size() < kMaxWaiting)
                                h->waiting.push_back(m);
                        });
                        (void)!send(c.fd, "ok\n", 3, MSG_NOSIGNAL);
                    } else {
                        ++dropped_;
                        log_later("Push channel: dropped a frame: " + e.why);
                        (void)!send(c.fd, "bad\n", 4, MSG_NOSIGNAL);
                        // After a fatal error the next frame's start is unknown, so the connection
                        // goes; a merely dropped frame leaves it open for the next.
                        if (e.kind == PushFrameReader::Event::Kind::kFatal) drop[i] = true;
                    }
                }
                // Set when a frame begins and not when more of it arrives, so later pieces do not
                // extend the limit.
                if (!was_mid && c.reader.mid_frame()) c.frame_started = now;
            } else if (c.reader.mid_frame() &&
                       now - c.frame_started > std::chrono::milliseconds(kFrameTimeoutMs)) {
                ++dropped_;
                log_later("Push channel: dropped a frame cut short (no more bytes came)");
                drop[i] = true;
            }
        }
        // Backwards, so that erasing one leaves the lower indexes valid: with 1 and 3 marked, 3
        // goes first and 1 is still in place.
        for (size_t i = clients.size(); i-- > 0;)
            if (drop[i]) {
                close(clients[i].fd);
                clients.erase(clients.begin() + long(i));
            }
        if (fds[0].revents & POLLIN) {
            // The listening socket does not block, so this takes pending connections until accept4
            // fails. Closed clients were removed above and no longer count towards the limit; new
            // ones are first polled in the next round.
            for (;;) {
                int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (c < 0) break;
                uid_t peer = 0;
                if (!peer_is_us(c, &peer)) {
                    ++refused_;
                    log_later("Push channel: refused a connection from user " + std::to_string(peer));
                    close(c);
                } else if (int(clients.size()) >= kMaxClients) {
                    ++refused_;
                    log_later("Push channel: too many senders at once; one turned away");
                    close(c);
                } else {
                    clients.push_back({c, {}, now});
                }
            }
        }
    }
    for (Client& c : clients) close(c.fd);
}

void LocalPushChannel::dump(JsonWriter& w) const {
    w.begin_object();
    w.key("listening").value(fd_ >= 0);
    // Keeps the last path after stop, so read it together with "listening".
    w.key("path").value(path_);
    w.key("received").value(received_.load());
    w.key("dropped").value(dropped_.load());
    w.key("refused").value(refused_.load());
    w.end_object();
}

}  // namespace qv
