// AudioListener: the ears of the mix, on the main camera. The last one enabled is heard from.
// The global pause of all sound is AudioSystem::set_paused_all, not a listener field.
#pragma once

#include "platform/core/component.h"

namespace qv {

class AudioListener : public Component {
public:
    void on_enable() override;
    void on_disable() override;
};

}  // namespace qv
