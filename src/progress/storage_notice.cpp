// StorageNotice: one look at the fault count a frame; text set only when a fault begins.
#include "progress/storage_notice.h"

#include "platform/audio/audio_source.h"
#include "platform/core/trace.h"
#include "platform/ui/text.h"

namespace qv {

const char* StorageNotice::text_for(StorageFault fault) {
    switch (fault) {
        case StorageFault::NoSpace: return "存储空间不足，进度暂时无法保存";
        case StorageFault::ReadOnly: return "存储位置无法写入，进度暂时无法保存";
        case StorageFault::Other: return "存储出错，进度暂时无法保存";
        case StorageFault::None: break;
    }
    return "";
}

void StorageNotice::awake() {
    if (panel) panel->set_active(false);
}

void StorageNotice::update() {
    const uint32_t count = storage_fault_count();
    const StorageFault fault = storage_fault();
    // A changed count means a new fault, even of the same kind as the last. A lasting fault that
    // is not counted again is announced once and not brought back after its time runs out.
    if (count != seen_) {
        // Taken over even when the fault is already None, so one that came and went between two
        // frames is never announced late.
        seen_ = count;
        if (fault != StorageFault::None) {
            const char* text = text_for(fault);
            label->set_text(text);
            panel->set_active(true);
            left_ = showSeconds;
            if (source && sound) source->play_one_shot(*sound);
            Trace& t = trace();
            if (t.enabled()) {
                JsonLine l = t.begin("notice");
                l.str("text", text);
                t.emit(l);
            }
            // Leaves the full time untouched in the frame the notice comes up; the countdown
            // starts with the next one.
            return;
        }
    }
    if (!panel->active_self()) return;
    left_ -= game_time().unscaled_delta;
    if (fault == StorageFault::None || left_ <= 0) panel->set_active(false);
}

void StorageNotice::visit_refs(RefVisitor& v) {
    v(panel);
    v(label);
    v(source);
}

}  // namespace qv
