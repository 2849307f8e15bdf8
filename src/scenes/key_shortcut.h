// A key that does what an on-screen control does (the camera button's C key).
#pragma once

#include "platform/anim/handler.h"
#include "platform/input/input.h"

namespace qv {

class KeyShortcut : public Behaviour {
public:
    KeyShortcut() = default;
    KeyShortcut(Key k, Handler h) : key(k), handler(std::move(h)) {}
    Key key = Key::kNone;
    Handler handler;
    void update() override {
        if (input().key_down(key)) handler();
    }
    void visit_refs(RefVisitor& v) override { handler.visit_refs(v); }
};

}  // namespace qv
