// The window's own input (keys, mouse, touch, game controllers) for the device the app
// picked; null for a device without a window.
#pragma once

#include <memory>

#include "platform/input/input.h"
#include "platform/input/key_bindings.h"
#include "platform/render/render_device.h"

namespace qv {

std::unique_ptr<InputDevice> make_window_input(RenderDevice& device, const KeyBindings& keys);

}  // namespace qv
