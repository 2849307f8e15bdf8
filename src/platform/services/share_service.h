// Sharing a picture with a message: the request as data (the fields an Android share
// intent carries) and the service that hands it to the system. On a desktop the system
// is the mail client (xdg-email) with the folder (xdg-open) as the fallback; headless
// and in tests a recorder keeps the requests instead.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace qv {

// The names a share intent uses, as the Android platform spells them.
namespace intent {
inline constexpr const char* kActionSend = "android.intent.action.SEND";
inline constexpr const char* kExtraStream = "android.intent.extra.STREAM";
inline constexpr const char* kExtraText = "android.intent.extra.TEXT";
inline constexpr const char* kExtraSubject = "android.intent.extra.SUBJECT";
}  // namespace intent

class ShareIntent {
public:
    struct Extra {
        std::string key, value;
    };
    void set_action(std::string_view a) { action_ = a; }
    // A second value for a key replaces the first.
    void put_extra(std::string_view key, std::string_view value);
    void set_type(std::string_view t) { type_ = t; }

    const std::string& action() const { return action_; }
    const std::string& type() const { return type_; }
    const std::vector<Extra>& extras() const { return extras_; }
    // Empty when the key was never put.
    const std::string& extra(std::string_view key) const;

private:
    std::string action_, type_;
    std::vector<Extra> extras_;
};

// What the game's "current activity" is asked to do with a prepared intent.
class ShareService {
public:
    virtual ~ShareService() = default;
    virtual const char* name() const = 0;
    // Offers the request to the system; false when nothing could take it.
    virtual bool start_activity(const ShareIntent& intent) = 0;

    // The installed service; a recorder when the app installed none.
    static ShareService& current();
    static void install(ShareService* s);
};

// Keeps every request (headless runs, tests): nothing leaves the process.
class RecordingShare final : public ShareService {
public:
    const char* name() const override { return "recording"; }
    bool start_activity(const ShareIntent& intent) override;
    const std::vector<ShareIntent>& requests() const { return requests_; }
    void clear() { requests_.clear(); }

private:
    std::vector<ShareIntent> requests_;
};

// Hands a picture share to the desktop: xdg-email with the picture attached, or the
// picture's folder opened when there is no mail hand-off. Programs are started with an
// argument vector, never through a shell, and are not waited for.
class DesktopShare final : public ShareService {
public:
    ~DesktopShare() override;
    const char* name() const override { return "desktop"; }
    bool start_activity(const ShareIntent& intent) override;

    // The argument vectors it would start, for tests: the mail hand-off, then the folder.
    static std::vector<std::string> mail_command(const ShareIntent& intent);
    static std::vector<std::string> folder_command(const ShareIntent& intent);

private:
    bool spawn(const std::vector<std::string>& argv);
    void reap();
    std::vector<pid_t> children_;
};

}  // namespace qv
