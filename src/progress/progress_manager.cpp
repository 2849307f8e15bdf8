// ProgressManager. Save files are replaced atomically; a damaged one is kept aside and one
// that cannot be read is left alone: the player's only copy must survive a crash, a bad
// file or a failing disk.
#include "progress/progress_manager.h"

#include <ctime>

#include "menu/car_menu_id.h"
#include "menu/cars_manager.h"
#include "platform/core/log.h"
#include "platform/core/screen.h"
#include "platform/core/trace.h"
#include "platform/storage/data_folder.h"
#include "platform/storage/files.h"
#include "platform/storage/prefs.h"
#include "platform/storage/storage_status.h"
#include "progress/bank.h"
#include "progress/save_records.h"
#include "run/game_manager.h"

namespace qv {

namespace {
// Keeps the run's counters and moves two records between memory and disk. Loading goes through
// read_save(), which sorts a file into loaded, missing, damaged or unreadable. Saving goes through
// write_save(), which checks the old file the same way before replacing it. The two share each
// SaveFile's unreadable flag: once either path sets it, writes to that file are refused. The coin
// methods need Bank::myBank to be set, and the car methods work on whatever `cars` holds at that
// moment.
constexpr const char* kCoinsFile = "Coins.pepe";
constexpr const char* kGarageFile = "SaveGame.harambe";
// 1 << 20 is 1,048,576 bytes, the limit handed to read_file() for both files.
constexpr size_t kMaxSaveBytes = 1 << 20;

// Decoding is the whole test: a record of the wrong class, or one lacking a member, fails it just
// as broken bytes do.
bool valid_coins(const std::vector<uint8_t>& b) { return decode_rich_pepe(b).has_value(); }
bool valid_garage(const std::vector<uint8_t>& b) { return decode_harambe(b).has_value(); }

Prefs& prefs() { return *Prefs::current(); }
}  // namespace

void ProgressManager::awake() {
    world().dont_destroy_on_load(game_object());
    progress = this;
    Engine::current().add_dump_section(this);
    // Must be set before the section is used, because GarageDump::dump() follows owner without a
    // null check.
    garage_dump_.owner = this;
    Engine::current().add_dump_section(&garage_dump_);
}

void ProgressManager::on_destroy() {
    // The engine may already be gone at shutdown. While it exists, both sections must be taken
    // out, since garage_dump_ is a member and dies with this object.
    if (Engine::exists()) {
        Engine::current().remove_dump_section(this);
        Engine::current().remove_dump_section(&garage_dump_);
    }
    if (progress == this) progress = nullptr;
}

void ProgressManager::start() {
    game_time().target_frame_rate = 60;
    Screen& s = Screen::current();
    FillResolutions(s.display_width(), s.display_height());
}

// Index 2 is the largest size, 1 is three quarters of it and 0 is half. A 1280x720 display gives
// 1280x720, 960x540 and 640x360; a 2560x1440 one is over the height limit, so it gives 1920x1080,
// 1440x810 and 960x540.
void ProgressManager::FillResolutions(int w, int h) {
    float fw = float(w), fh = float(h);
    if (h > 1100) {
        fw = 1920;
        fh = 1080;
    }
    screenReses[2] = {fw, fh};
    screenReses[1] = {fw / 4 * 3, fh / 4 * 3};
    screenReses[0] = {fw / 2, fh / 2};
}

bool ProgressManager::UpdateProgressPrefs() {
    Prefs& p = prefs();
    p.set_int("TodaysCoins", p.get_int("TodaysCoins", 0) + collectedCoins);
    p.set_int("TodaysDistance", p.get_int("TodaysDistance", 0) + distance);
    p.set_int("TodaysCrashes", p.get_int("TodaysCrashes", 0) + crashes);
    // The comparison is strict, so equalling the record is not a new best: with 500 stored, a run
    // of 500 returns false and a run of 501 returns true.
    bool new_best = p.get_int("longestDist", 0) < distance;
    if (new_best) {
        p.set_int("longestDist", distance);
        if (GameManager* gm = GameManager::gameMan)
            if (gm->newBest) gm->newBest->set_active(true);
    }
    // Reset only after the totals and the best distance have used them; a second call then adds
    // nothing to the day's totals.
    collectedCoins = 0;
    distance = 0;
    crashes = 0;
    return new_best;
}

// [SECTION] Save files

ProgressManager::ProgressManager()
    : coins_file_{kCoinsFile, valid_coins, false, {}}, garage_file_{kGarageFile, valid_garage, false, {}} {}

ProgressManager::SaveRead ProgressManager::read_save(SaveFile& file, std::vector<uint8_t>& bytes) {
    const std::string path = persistent_data_path() + "/" + file.name;
    FileRead r = read_file(path, kMaxSaveBytes);
    if (r.status == FileStatus::Missing) return SaveRead::Missing;
    if (r.status == FileStatus::Error) {
        // The bytes may be fine: only bytes that do not decode make a damaged file.
        if (!file.unreadable)
            debug_log("Save file %s could not be read (%s); playing on without it, and it is not "
                      "written over until the next start", path.c_str(), r.error.c_str());
        file.unreadable = true;
        file.why = r.error;
        return SaveRead::Unreadable;
    }
    // A status other than Ok that gets this far is handled like bytes that do not decode.
    if (r.status == FileStatus::Ok && file.valid(r.bytes)) {
        bytes = std::move(r.bytes);
        return SaveRead::Loaded;
    }
    std::string err;
    auto aside = move_aside(path, &err);
    if (aside)
        debug_log("Save file %s is damaged; kept as %s", path.c_str(), aside->c_str());
    else
        debug_log("Save file %s is damaged and could not be moved aside: %s", path.c_str(), err.c_str());
    return SaveRead::Damaged;
}

bool ProgressManager::write_save(SaveFile& file, const std::vector<uint8_t>& bytes) {
    const std::string path = persistent_data_path() + "/" + file.name;
    // A file damaged since it was read is set aside before the new one takes its name;
    // one that cannot be read at all is left alone.
    std::vector<uint8_t> old;
    // Called for its side effects; the old contents are dropped. Once the flag is set the file is
    // not even read again, so the refusal lasts as long as this object.
    if (!file.unreadable) read_save(file, old);
    // Tested after the read because read_save() may have set the flag just now.
    if (file.unreadable) {
        debug_log("Save file %s not written: it could not be read (%s), so it is kept as it is",
                  path.c_str(), file.why.c_str());
        storage_write_failed(StorageFault::Other, "a save file could not be read");
        return false;
    }
    std::string err;
    // Carries the system's error number out of the write, so that the reported fault matches its
    // cause.
    int sys_errno = 0;
    if (!write_file_atomic(path, bytes, &err, &sys_errno)) {
        debug_log("Save file %s not written: %s", path.c_str(), err.c_str());
        storage_write_failed(storage_fault_of_errno(sys_errno), "a save file could not be written");
        return false;
    }
    storage_write_ok();
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("file");
        l.str("name", file.name);
        t.emit(l);
    }
    return true;
}

void ProgressManager::remove_stale_temps() {
    const int64_t now = int64_t(std::time(nullptr));
    // The qv:: prefix is needed in the loop: inside this class the bare name finds this method
    // instead of the free function.
    for (const SaveFile* f : {&coins_file_, &garage_file_})
        for (const std::string& gone : qv::remove_stale_temps(persistent_data_path() + "/" + f->name, now, 60))
            debug_log("Removed %s, left by a save that was cut off", gone.c_str());
}

void ProgressManager::SaveCoins() {
    Bank& bank = *Bank::myBank;
    write_save(coins_file_, encode_rich_pepe(RichPepe{bank.myMoney, bank.myTickets}));
}

void ProgressManager::LoadCoins() {
    std::vector<uint8_t> bytes;
    // Any other result leaves the bank as it is, so a first start keeps Bank's initial 1000 coins
    // and 10 tickets.
    if (read_save(coins_file_, bytes) != SaveRead::Loaded) return;
    // The optional can be dereferenced unchecked because read_save() reports Loaded only after the
    // same decoder accepted these bytes.
    RichPepe r = *decode_rich_pepe(bytes);
    Bank::myBank->myMoney = r.totalCoins;
    Bank::myBank->myTickets = r.tickets;
}

// Writes at least 10 car flags and 5 map flags. With 3 cars, flags 3 to 9 are false; with 12 cars
// the list grows to 12. An empty reference is written as not bought, so the records must still be
// alive when this is called.
void ProgressManager::SaveData() {
    Harambe h;
    h.boughtCars.assign(10, false);
    h.boughtMaps.assign(5, false);
    if (cars.size() > 10) h.boughtCars.assign(cars.size(), false);
    for (size_t i = 0; i < cars.size(); ++i) h.boughtCars[i] = cars[i] && cars[i]->bought;
    write_save(garage_file_, encode_harambe(h));
}

void ProgressManager::LoadData() {
    std::vector<uint8_t> bytes;
    if (read_save(garage_file_, bytes) != SaveRead::Loaded) return;
    Harambe h = *decode_harambe(bytes);
    // Flags match cars by position, and the shorter list ends the loop: 10 stored flags with 6
    // cars set 6. Reordering `cars` would hand purchases to the wrong car.
    for (size_t i = 0; i < h.boughtCars.size() && i < cars.size(); ++i)
        if (cars[i]) cars[i]->bought = h.boughtCars[i];
    // The first car is owned whatever the file says.
    if (!cars.empty() && cars[0]) cars[0]->bought = true;
}

// [SECTION] Dump

void ProgressManager::dump(JsonWriter& w) {
    w.begin_object();
    w.key("collectedCoins").value(collectedCoins);
    w.key("distance").value(distance);
    w.key("crashes").value(crashes);
    w.key("IsMusicOn").value(IsMusicOn);
    w.key("IsShadowOn").value(IsShadowOn);
    w.key("screenReses").begin_array();
    for (Vec2 r : screenReses) w.begin_array().value(double(r.x)).value(double(r.y)).end_array();
    w.end_array();
    w.end_object();
}

void ProgressManager::GarageDump::dump(JsonWriter& w) {
    w.begin_object();
    w.key("bought").begin_array();
    // Empty references still take a slot, so a position in the dump equals the index in `cars`.
    for (const Ref<CarMenuId>& c : owner->cars) {
        if (c)
            w.value(c->bought);
        else
            w.null();  // the menu that made the record has unloaded
    }
    w.end_array();
    // These keys appear only while a garage is on screen, so readers of the dump must accept their
    // absence.
    if (CarsManager* g = owner->garage_view.get()) {
        w.key("carOnShow").value(g->currentCar);
        w.key("selectedCar").value(g->selectedCar);
        w.key("caption").value(g->caption());
    }
    w.end_object();
}

}  // namespace qv
