// Material edits go straight to the device (update_material is cheap per frame).
#include "platform/render/material.h"

#include "platform/render/render_device.h"
#include "platform/render/render_system.h"

namespace qv {

namespace {

// Reads and edits materials through the running render system's device, which is looked up again
// on each call. Nothing but the handle is kept here, so edits show through every copy of it.
// Without a system, or with a material the device doesn't know, getters return defaults and edits
// do nothing.
RenderDevice* device() {
    RenderSystem* rs = RenderSystem::find();
    return rs ? &rs->device() : nullptr;
}

bool is_main_tex(std::string_view p) { return p.empty() || p == "_MainTex"; }

}  // namespace

Material Material::create(const MaterialDesc& desc) {
    RenderDevice* d = device();
    return d ? Material(d->create_material(desc)) : Material();
}

// Goes through create, so the copy has its own handle and later edits to either leave the other
// alone.
Material Material::clone() const {
    const MaterialDesc* d = desc();
    return d ? create(*d) : Material();
}

// Only this object's handle is cleared; other copies still hold the old one.
void Material::destroy() {
    if (RenderDevice* d = device()) d->destroy_material(handle_);
    handle_ = {};
}

const MaterialDesc* Material::desc() const {
    RenderDevice* d = device();
    return d && handle_ ? d->material_desc(handle_) : nullptr;
}

void Material::set_desc(const MaterialDesc& desc) {
    if (RenderDevice* d = device(); d && handle_) d->update_material(handle_, desc);
}

// Changes one field by copying the current settings, letting f alter the copy and sending the
// whole back, so the other fields survive. Returns false, without calling f, when the device has
// no settings for the handle.
template <class F>
bool Material::edit(F&& f) {
    RenderDevice* d = device();
    const MaterialDesc* cur = d && handle_ ? d->material_desc(handle_) : nullptr;
    if (!cur) return false;
    MaterialDesc copy = *cur;
    f(copy);
    d->update_material(handle_, copy);
    return true;
}

Color Material::color() const {
    const MaterialDesc* d = desc();
    return d ? d->base_color : Color{};
}
void Material::set_color(Color c) {
    edit([&](MaterialDesc& d) { d.base_color = c; });
}
Color Material::emission() const {
    const MaterialDesc* d = desc();
    return d ? d->emission : Color{0, 0, 0, 1};
}
void Material::set_emission(Color c) {
    edit([&](MaterialDesc& d) { d.emission = c; });
}
TextureHandle Material::texture() const {
    const MaterialDesc* d = desc();
    return d ? d->texture : TextureHandle{};
}
void Material::set_texture(TextureHandle t) {
    edit([&](MaterialDesc& d) { d.texture = t; });
}

bool Material::set_texture_offset(std::string_view property, Vec2 offset) {
    if (!is_main_tex(property)) return false;
    return edit([&](MaterialDesc& d) { d.texture_offset = offset; });
}

// An unknown property gives the same zero-argument Vec2 as an unknown material.
Vec2 Material::texture_offset(std::string_view property) const {
    const MaterialDesc* d = desc();
    return d && is_main_tex(property) ? d->texture_offset : Vec2{};
}

bool Material::set_texture_scale(std::string_view property, Vec2 scale) {
    if (!is_main_tex(property)) return false;
    return edit([&](MaterialDesc& d) { d.texture_scale = scale; });
}

}  // namespace qv
