// CarMenuId: the run car's speed, turnSpeed, acceleration and deceleration, kept once.
#include "menu/car_menu_id.h"

#include "run/car_controller.h"
#include "run/player_maker.h"

namespace qv {

void CarMenuId::awake() {
    PlayerMaker* maker = PlayerMaker::pMaker;
    if (!maker || id < 0 || size_t(id) >= maker->realCars.size() || !maker->realCars[size_t(id)]) return;
    const CarController* car = maker->realCars[size_t(id)]->get_component<CarController>();
    if (!car) return;
    speed = car->speed;
    steering = car->turnSpeed;
    acceleration = car->acceleration;
    brakePower = car->deceleration;
}

}  // namespace qv
