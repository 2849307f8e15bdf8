// AdvertManager: rewarded videos for the whole app. A request names its reward by four
// flags; the reward is paid only when the service reports the video watched to the end.
// Lives from the start-up scene on (the object carries DDOL); the service calls it on the
// main thread.
#pragma once

#include "platform/core/engine.h"
#include "menu/menu_ui_manager.h"
#include "platform/services/rewarded_video.h"

namespace qv {

class MenuUIManager;

class AdvertManager : public Behaviour, public RewardedVideoListener, public PermissionListener {
public:
    static inline AdvertManager* adMan = nullptr;

    bool testing = false;
    bool giveGift = false;
    bool giveTickets = false;
    bool give2xCoins = false;
    bool gift2x = false;
    // Written by the menu's interface each time the menu starts; empty once it unloads.
    Ref<MenuUIManager> menuUi;

    void awake() override;
    void start() override;
    void on_destroy() override;
    void visit_refs(RefVisitor& v) override { v(menuUi); }

    void ShowNonSkippableVideo(bool giveGift_, bool giveTicket_, bool doubleCoins_, bool gift2x_);

    // [SECTION] The service's notifications.
    void onRewardedVideoLoaded(bool precache) override;
    void onRewardedVideoFailedToLoad() override;
    void onRewardedVideoShowFailed() override {}
    void onRewardedVideoShown() override;
    void onRewardedVideoFinished(double amount, std::string_view name) override;
    void onRewardedVideoClosed(bool finished) override;
    void onRewardedVideoExpired() override {}
    void onRewardedVideoClicked() override {}
    void writeExternalStorageResponse(int result) override;
    void accessCoarseLocationResponse(int result) override;

    // The reward the latest request named: "gift", "gift2x", "tickets", "2xcoins" or "none".
    const char* pending_reward() const;

private:
    RewardedVideoService* service_ = nullptr;  // the one that was current at creation
    const char* requested_ = "none";           // the latest request's reward, for the trace
};

}  // namespace qv
