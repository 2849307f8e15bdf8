// AudioListener registration with the audio system.
#include "platform/audio/audio_listener.h"

#include "platform/audio/audio_system.h"

namespace qv {

void AudioListener::on_enable() {
    if (AudioSystem* a = AudioSystem::find()) a->set_listener(this);
}

void AudioListener::on_disable() {
    if (AudioSystem* a = AudioSystem::find()) a->clear_listener(this);
}

}  // namespace qv
