// GiftManager: the timed gift chest's bookkeeping that outlives the menu. The stored driving
// total, the time left, and paying a gift's coins (bank, coins file, trace) - also for a
// doubler video that finishes after the menu was left. MenuManager runs the chest itself.
#pragma once

#include <cstddef>

namespace qv {

class GiftManager {
public:
    static constexpr int kGiftCoins = 100;     // an opened chest
    static constexpr int kDoublerCoins = 150;  // the doubler video's extra
    static constexpr int kVideoGiftTotal = 999;  // "TotalDriveTime" after a gift won by video

    // "TotalDriveTime": driving seconds since the chest was last opened.
    static int StoredTotal();
    static bool IsReady(int giftTime) { return StoredTotal() >= giftTime; }
    // Seconds still to drive, never below 0.
    static int SecondsLeft(int giftTime);
    // "MM:SS MIN" for `seconds` left (minutes at least two digits).
    static void FormatTimeLeft(int seconds, char* out, size_t size);
    // Adds `coins` to the bank, writes the coins file and traces {"ev":"gift","coins":C}.
    static void PayGift(int coins);
};

}  // namespace qv
