// ProgressManager: the run's counters, the settings switches, the offered resolutions,
// the end-of-run bookkeeping and the two save files. Lives for the whole app.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace qv {

class CarMenuId;
class CarsManager;

class ProgressManager : public Behaviour, public DumpSection {
public:
    static inline ProgressManager* progress = nullptr;

    int collectedCoins = 0;
    int distance = 0;
    int crashes = 0;
    bool IsMusicOn = false;
    bool IsShadowOn = false;
    // The garage's records; they belong to the menu scene and read as empty once it unloads.
    std::vector<Ref<CarMenuId>> cars;
    // The garage on screen, for the "garage" dump's car on show and caption.
    Ref<CarsManager> garage_view;
    std::array<Vec2, 3> screenReses{};

    void awake() override;
    void start() override;
    void on_destroy() override;

    // End of a run: the day's totals, the best distance; true when it was a new best.
    bool UpdateProgressPrefs();
    void SaveCoins();
    void LoadCoins();
    void SaveData();
    void LoadData();

    // Fills screenReses from a display size (the 1100-pixel rule).
    void FillResolutions(int display_width, int display_height);

    const char* dump_name() const override { return "progress"; }
    void dump(JsonWriter& w) override;

private:
    // Reads a save file; a damaged one is moved aside and reads as missing.
    bool read_save(const char* name, std::vector<uint8_t>& bytes, bool (*valid)(const std::vector<uint8_t>&));
    void write_save(const char* name, const std::vector<uint8_t>& bytes,
                    bool (*valid)(const std::vector<uint8_t>&));

    class GarageDump final : public DumpSection {
    public:
        ProgressManager* owner = nullptr;
        const char* dump_name() const override { return "garage"; }
        void dump(JsonWriter& w) override;
    };
    GarageDump garage_dump_;
};

}  // namespace qv
