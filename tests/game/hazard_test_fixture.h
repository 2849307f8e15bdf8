// A headless stage for the hazards: the world stage with real Bullet, the animation and
// sound systems on null devices, an effects hub with short clips and its particle effects,
// and the trace read back so tests can count what was heard and fired.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hud/fx_manager.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/backend/null/null_audio_device.h"
#include "platform/core/trace.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/particle_system.h"
#include "world_test_fixture.h"

namespace qv::test {

class HazardTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        engine.add_module(&anims);
        engine.add_module(&audio);
        trace_file = std::tmpfile();
        trace().open(trace_file);
        GameObject& fxo = w.create("FxManager");
        fxo.add_component<AudioSource>();
        fx = &fxo.add_component<FxManager>();
        fx->ouches = {&ouch};
        fx->explosions = {&boom};
        fx->peopleVoices = {&voice1, &voice2, &voice3};
        fx->bell = &bell;
        fx->bomb = &blast;
        ParticleSettings ps;
        ps.play_on_awake = false;
        fx->dustPs = &w.create("DustPs").add_component<ParticleSystem>(ps);
        fx->explodePs = &w.create("ExplodePs").add_component<ParticleSystem>(ps);
    }
    void TearDown() override {
        trace().close();
        FxManager::fxMan = nullptr;
        WorldTest::TearDown();
    }
    ~HazardTest() override { engine.remove_module(&audio); }

    // Trace lines of one event kind that contain every part, since the test began.
    std::vector<std::string> lines(const char* ev, std::initializer_list<const char*> parts = {}) {
        std::fflush(trace_file);
        std::rewind(trace_file);
        std::vector<std::string> out;
        char buf[2048];
        std::string key = std::string("\"ev\":\"") + ev + "\"";
        while (std::fgets(buf, sizeof buf, trace_file)) {
            std::string l = buf;
            if (l.find(key) == std::string::npos) continue;
            bool all = true;
            for (const char* p : parts) all = all && l.find(p) != std::string::npos;
            if (all) out.push_back(l);
        }
        std::fseek(trace_file, 0, SEEK_END);
        return out;
    }
    int sounds(const char* clip) {
        return int(lines("sound", {(std::string("\"clip\":\"") + clip + "\"").c_str()}).size());
    }

    static AudioClip clip(const char* name) {
        return AudioClip::from_float(name, 1, 8000, std::vector<float>(800, 0.1f));
    }
    // A solid box (on the default layer) standing at `pos`.
    GameObject& block(Vec3 pos, Vec3 size, const char* tag = nullptr, const char* name = "Block") {
        GameObject& o = w.create(name);
        if (tag) o.set_tag(tag);
        o.transform().set_position(pos);
        o.add_component<BoxCollider>().set_size(size);
        return o;
    }

    PhysicsWorld physics{engine};
    AnimationSystem anims;
    AudioSystem audio{std::make_unique<NullAudioDevice>(512)};
    AudioClip ouch = clip("ouch"), boom = clip("boom"), bell = clip("bell"), blast = clip("blast");
    AudioClip voice1 = clip("voice1"), voice2 = clip("voice2"), voice3 = clip("voice3");
    FxManager* fx = nullptr;
    std::FILE* trace_file = nullptr;
};

}  // namespace qv::test
