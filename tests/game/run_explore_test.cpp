#include "run_test_fixture.h"
#include "platform/physics/collider.h"
#include "platform/ui/ui_system.h"
namespace qv::test { namespace {
class Explore : public RunTest {};
TEST_F(Explore, Walls) {
    ASSERT_NO_FATAL_FAILURE(boot());
    printf("car %s template? %d scene=%d t=%f frame=%lld\n", car().game_object().name().c_str(),
      (int)(&car().game_object()==maker().realCars[3].get()), world().current_scene(), time().time_since_level_load(), frame_count());
    GameObject& wall = world().create("TestWall");
    wall.set_tag("Wall"); wall.set_layer(world().layer_id("SideWall"));
    wall.transform().set_position({2.8f, 1, 60});
    wall.add_component<BoxCollider>().set_size({0.5f, 2, 200});
    key(Key::kUp, true); key(Key::kRight, true);
    for (int i=0;i<600;i++){ frame(); if(i%30==0) printf("i=%d x=%f z=%f fwd=%f turn=%f wall=%d\n", i, car_pos().x, car_pos().z, car().fwd_speed(), car().turn_value(), car().CollidingWithWall);}
}
TEST_F(Explore, Touch) {
    ASSERT_NO_FATAL_FAILURE(boot());
    key(Key::kUp, true);
    run_for(1);
    Vec2 l{0.0911f*1280, (1-0.838f)*720}, r{0.2526f*1280,(1-0.838f)*720};
    UiSystem::current().locate("left", l); UiSystem::current().locate("right", r); printf("l %f %f r %f %f\n", l.x,l.y,r.x,r.y);
    printf("screen %d %d\n", input().screen_width(), input().screen_height());
    touch_down(7, l);
    for (int i=0;i<4;i++){ frame(); printf("L %d R %d scale %f turn %f\n", hud().left->pressed, hud().right->pressed, hud().left->transform().local_scale().x, car().turn_value()); }
    touch_move(7, r);
    for (int i=0;i<4;i++){ frame(); printf("L %d R %d scale %f turn %f\n", hud().left->pressed, hud().right->pressed, hud().right->transform().local_scale().x, car().turn_value()); }
    touch_move(7, {640,360});
    for (int i=0;i<2;i++){ frame(); printf("L %d R %d\n", hud().left->pressed, hud().right->pressed); }
    touch_up(7);
    for (int i=0;i<2;i++){ frame(); printf("L %d R %d\n", hud().left->pressed, hud().right->pressed); }
}
}}
