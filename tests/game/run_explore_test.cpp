/*
 * Prints position, speed, wall contact and spark position for 200 frames of steering right at full
 * throttle, without checking any of them.
 */
#include "run_test_fixture.h"
namespace qv::test { namespace {
class Explore : public RunTest {};
TEST_F(Explore, Walls) {
    ASSERT_NO_FATAL_FAILURE(boot(7));
    key(Key::kUp, true); run_for(3); key(Key::kRight, true);
    for (int i=0;i<200;i++){ frame(); printf("i=%d x=%f z=%f fwd=%f wall=%d spark=%f\n", i, car_pos().x, car_pos().z, car().fwd_speed(), car().CollidingWithWall, FxManager::fxMan->wallFire->transform().position().x);}
}
}}
