// AdvertManager. The grant order is fixed: gift, gift doubler, tickets, double coins; only
// the first flag that is set pays.
#include "services/advert_manager.h"

#include "hud/ui_manager.h"
#include "menu/menu_ui_manager.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "platform/storage/prefs.h"
#include "progress/bank.h"
#include "progress/gift_manager.h"
#include "services/build_settings.h"

namespace qv {

// Requests rewarded videos and turns a finished one into a single reward. awake publishes this
// object through adMan and fetches the service, which start then initializes and points back here.
// ShowNonSkippableVideo stores the four flags that onRewardedVideoFinished later reads. Paying
// goes through the menu or run interface when it exists; gifts and tickets also have a route that
// needs no menu.
void AdvertManager::awake() {
    service_ = &RewardedVideoService::current();
    service_->disable_write_external_storage_check();
    service_->disable_location_permission_check();
    service_->request_permissions(this);
    adMan = this;
}

void AdvertManager::start() {
    std::string_view key = build_settings::advert_app_key();
    // A malformed key is only logged; initialization goes ahead with it.
    if (!build_settings::is_valid_advert_key(key))
        debug_log("The advertising key is not 48 hexadecimal digits; the service may refuse it");
    service_->initialize(key, RewardedVideoService::kRewardedVideo);
    service_->set_rewarded_video_listener(adMan);
    service_->set_testing(testing);
}

void AdvertManager::on_destroy() {
    if (service_) {
        // The service holds plain pointers to this object, so both are withdrawn before it goes
        // away.
        service_->set_rewarded_video_listener(nullptr);
        service_->request_permissions(nullptr);
    }
    // A newer instance may already have taken adMan; only our own registration is cleared.
    if (adMan == this) adMan = nullptr;
}

void AdvertManager::ShowNonSkippableVideo(bool giveGift_, bool giveTicket_, bool doubleCoins_, bool gift2x_) {
    giveGift = giveGift_;
    giveTickets = giveTicket_;
    give2xCoins = doubleCoins_;
    gift2x = gift2x_;
    // Kept apart from the flags because paying clears them: a close reported after the finish
    // would otherwise be traced as "none".
    requested_ = pending_reward();
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("video");
        l.boolean("giveGift", giveGift).boolean("giveTickets", giveTickets);
        l.boolean("give2xCoins", give2xCoins).boolean("gift2x", gift2x);
        t.emit(l);
    }
    service_->show_rewarded_video();
}

void AdvertManager::onRewardedVideoLoaded(bool) { debug_log("Video loaded"); }
void AdvertManager::onRewardedVideoFailedToLoad() { debug_log("Video failed"); }
void AdvertManager::onRewardedVideoShown() { debug_log("Video shown"); }
// Closing pays nothing. After an unfinished clip the flags stay set until the next request
// overwrites all four.
void AdvertManager::onRewardedVideoClosed(bool finished) {
    debug_log("Video closed");
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("advert");
        l.str("reward", requested_).boolean("finished", finished);
        t.emit(l);
    }
}

// Tests the flags in the same order as onRewardedVideoFinished, so the traced name matches what is
// paid; keep the two in step. With giveTickets and give2xCoins both set, the answer is "tickets".
const char* AdvertManager::pending_reward() const {
    if (giveGift) return "gift";
    if (gift2x) return "gift2x";
    if (giveTickets) return "tickets";
    if (give2xCoins) return "2xcoins";
    return "none";
}

void AdvertManager::onRewardedVideoFinished(double, std::string_view) {
    // A gift reward whose menu is gone is still the player's: kept for the next menu, or paid.
    if (giveGift) {
        if (menuUi)
            menuUi->GiveFreeGift();
        else
            Prefs::current()->set_int("TotalDriveTime", GiftManager::kVideoGiftTotal);
    } else if (gift2x) {
        if (menuUi)
            menuUi->GiveGift2x();
        else
            GiftManager::PayGift(GiftManager::kDoublerCoins);
        gift2x = false;  // one video, one doubling, however often the service reports it
    } else if (giveTickets) {
        if (menuUi)
            menuUi->GiveFreeTicket();
        else if (Bank::myBank)  // the clip ended after the menu unloaded: the same draw
            Bank::myBank->myTickets += rng().range(0, 100) < 20 ? 2 : 1;
    } else if (give2xCoins) {
        if (UIManager::uiMan) UIManager::uiMan->Give2xCoins();
    }
    // With these cleared, a second finish report for the same video finds no flag and pays
    // nothing.
    giveGift = false;
    giveTickets = false;
    give2xCoins = false;
}

void AdvertManager::writeExternalStorageResponse(int result) {
    debug_log(result == 0 ? "WRITE_EXTERNAL_STORAGE permission granted"
                          : "WRITE_EXTERNAL_STORAGE permission grant refused");
}

void AdvertManager::accessCoarseLocationResponse(int result) {
    debug_log(result == 0 ? "ACCESS_COARSE_LOCATION permission granted"
                          : "ACCESS_COARSE_LOCATION permission grant refused");
}

}  // namespace qv
