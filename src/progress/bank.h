// The bank: the player's coins and tickets for the whole app life, and the start-up
// scene's hand-over to the menu. Other code changes the counters directly.
#pragma once

#include "platform/core/engine.h"

namespace qv {

class Bank : public Behaviour, public DumpSection {
public:
    static inline Bank* myBank = nullptr;

    int myMoney = 1000;
    int myTickets = 10;
    int sceneDelay = 3;
    bool SkipScene = false;

    void awake() override;
    void start() override;
    void on_destroy() override;
    void LoadMenu();

    const char* dump_name() const override { return "bank"; }
    void dump(JsonWriter& w) override;
};

}  // namespace qv
