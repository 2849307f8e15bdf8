// GiftManager. The coins are in the bank and the coins file before anything is shown, so a
// gift paid is a gift kept whatever happens to the menu afterwards.
#include "progress/gift_manager.h"

#include <cstdio>

#include "platform/core/trace.h"
#include "platform/storage/prefs.h"
#include "progress/bank.h"
#include "progress/progress_manager.h"

namespace qv {

int GiftManager::StoredTotal() { return Prefs::current()->get_int("TotalDriveTime", 0); }

int GiftManager::SecondsLeft(int giftTime) {
    int left = giftTime - StoredTotal();
    return left > 0 ? left : 0;
}

void GiftManager::FormatTimeLeft(int seconds, char* out, size_t size) {
    if (seconds < 0) seconds = 0;
    std::snprintf(out, size, "%02d:%02d MIN", seconds / 60, seconds % 60);
}

void GiftManager::PayGift(int coins) {
    Bank::myBank->myMoney += coins;
    ProgressManager::progress->SaveCoins();
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("gift");
        l.integer("coins", coins);
        t.emit(l);
    }
}

}  // namespace qv
