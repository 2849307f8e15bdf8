// ViewLens: makes a view's camera follow the rig's lens, the main camera that the run
// camera zooms. The lens draws nothing itself; each view takes its zoom as a share of
// its own orthographic size or field of view, and rides its dolly as a child of it.
#pragma once

#include "platform/core/engine.h"

namespace qv {

class Camera;

class ViewLens : public Behaviour {
public:
    Ref<Camera> lens;
    float lens_rest = 1;  // the lens's size at which the view keeps its own

    void start() override;
    void late_update() override;
    void visit_refs(RefVisitor& v) override { v(lens); }

private:
    Ref<Camera> view;
    float base_ = 0;
};

}  // namespace qv
