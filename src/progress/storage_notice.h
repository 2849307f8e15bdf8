// The notice that progress cannot be saved (full disk, a folder we may not write): shown
// once when a storage fault begins, for a few seconds, and gone the moment a write lands
// again. It only reads the fault state; the writes report it themselves.
#pragma once

#include <cstdint>

#include "platform/core/engine.h"
#include "platform/storage/storage_status.h"

namespace qv {

class AudioClip;
class AudioSource;
class Text;

class StorageNotice : public Behaviour {
public:
    Ref<GameObject> panel;  // shown and hidden; holds `label`
    Ref<Text> label;
    Ref<AudioSource> source;            // plays `sound` as the notice comes up
    const AudioClip* sound = nullptr;
    float showSeconds = 4;  // real seconds, so a paused game shows it too

    static const char* text_for(StorageFault fault);

    void awake() override;
    void update() override;
    void visit_refs(RefVisitor& v) override;
    bool shown() const { return panel && panel->active_self(); }

private:
    uint32_t seen_ = 0;
    float left_ = 0;
};

}  // namespace qv
