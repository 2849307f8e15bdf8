// One garage car's record, on its model in the menu scene. At creation it copies the
// driving values of the run car with the same index, for the stat bars.
#pragma once

#include <string>

#include "platform/core/component.h"

namespace qv {

class CarMenuId : public Behaviour {
public:
    std::string carName;
    std::string speciality = "lassi piyo gay?";
    int price = 0;
    int id = 0;
    float speed = 0, steering = 0, acceleration = 0, brakePower = 0;
    bool bought = false;
    bool selected = false;

    void awake() override;
};

}  // namespace qv
