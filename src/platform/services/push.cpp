// The push service slot.
#include "platform/services/push.h"

namespace qv {

namespace {
PushService* g_push = nullptr;
}

PushService* PushService::current() { return g_push; }
void PushService::install(PushService* s) { g_push = s; }

}  // namespace qv
