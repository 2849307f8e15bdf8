// ProgressManager: the run's counters, the settings switches, the offered resolutions,
// the end-of-run bookkeeping and the two save files. Lives for the whole app.
#pragma once

#include <array>
#include <cstdint>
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

    ProgressManager();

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

    // At start-up, after the coins file is read: removes temp files that a save cut off
    // by a crash left beside the save files, once they are a minute old.
    void remove_stale_temps();

private:
    enum class SaveRead : uint8_t { Loaded, Missing, Damaged, Unreadable };
    struct SaveFile {
        const char* name;
        bool (*valid)(const std::vector<uint8_t>&);
        // Set when the file was there but could not be read: it is then never written
        // over while the game runs, so an I/O error can never cost the player a save.
        bool unreadable = false;
        std::string why;
    };

    // A damaged file is moved aside and reads as missing; an unreadable one stays.
    SaveRead read_save(SaveFile& file, std::vector<uint8_t>& bytes);
    bool write_save(SaveFile& file, const std::vector<uint8_t>& bytes);

    SaveFile coins_file_;
    SaveFile garage_file_;

    class GarageDump final : public DumpSection {
    public:
        ProgressManager* owner = nullptr;
        const char* dump_name() const override { return "garage"; }
        void dump(JsonWriter& w) override;
    };
    GarageDump garage_dump_;
};

}  // namespace qv
