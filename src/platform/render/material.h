// Material: a handle to a device material with the edits game code makes (colour, the
// "_MainTex" texture offset, swaps). A thin view: copying it shares the material.
#pragma once

#include <string_view>

#include "platform/render/render_types.h"

namespace qv {

class Material {
public:
    Material() = default;
    Material(MaterialHandle h) : handle_(h) {}  // implicit: a handle is a material

    // Makes one on the running render system's device; none when there is no system.
    static Material create(const MaterialDesc& desc);
    // A new material with this one's settings (a per-object copy to edit alone).
    Material clone() const;
    void destroy();

    MaterialHandle handle() const { return handle_; }
    operator MaterialHandle() const { return handle_; }
    // Known to the device of the running render system.
    bool valid() const { return desc() != nullptr; }
    const MaterialDesc* desc() const;
    void set_desc(const MaterialDesc& d);

    Color color() const;
    void set_color(Color c);
    Color emission() const;
    void set_emission(Color c);
    TextureHandle texture() const;
    void set_texture(TextureHandle t);
    // Texture properties by their shader names; "_MainTex" (or empty) is the only one.
    // False for an unknown property or an unknown material.
    bool set_texture_offset(std::string_view property, Vec2 offset);
    Vec2 texture_offset(std::string_view property = "_MainTex") const;
    bool set_texture_scale(std::string_view property, Vec2 scale);

private:
    template <class F>
    bool edit(F&& f);
    MaterialHandle handle_;
};

}  // namespace qv
