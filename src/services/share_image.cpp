// ShareImage. One capture per game over; a second request while one is prepared is ignored.
#include "services/share_image.h"

#include "hud/fx_manager.h"
#include "platform/core/log.h"
#include "platform/render/render_system.h"
#include "platform/storage/data_folder.h"
#include "platform/storage/files.h"
#include "platform/storage/prefs.h"
#include "platform/ui/graphic.h"
#include "services/build_settings.h"

namespace qv {

namespace {
// A capture is a two-step routine: it waits for the end of the frame, then requests the picture
// file, schedules ShowScreenShot() and fills the share intent. ShowScreenShot() later loads the
// file named by url into a texture this object owns. A set obj marks the intent as ready for
// ShareScreenShot(). The limit here is 32 MiB for the encoded file.
constexpr size_t kMaxPictureBytes = 32u << 20;
}

// The store link is a build setting (QV_SHARE_STORE_LINK).
ShareImage::ShareImage()
    : gameLink(std::string("\nDownload now on Play Store at \n") + std::string(build_settings::share_store_link())) {}

// Only the link and the image reference are copied. The texture handle starts empty in the copy,
// so two objects never destroy the same texture.
ShareImage::ShareImage(const ShareImage& o) : Behaviour(o), gameLink(o.gameLink), image(o.image) {}

void ShareImage::visit_refs(RefVisitor& v) { v(image); }

void ShareImage::on_destroy() {
    // The render system may already be gone at this point, and then there is no device to ask.
    if (shown_ && RenderSystem::find()) RenderSystem::current().device().destroy_texture(shown_);
    shown_ = {};
}

void ShareImage::CaptureScreenShot() {
    if (isProcessing) return;
    scheduler().start_routine(this, &ShareImage::capture);
}

Wait ShareImage::capture(Routine& r) {
    // The routine is entered from the top each time: the first call finds pc 0 and waits, the
    // second finds pc 1 and goes on below.
    if (r.pc == 0) {
        r.pc = 1;
        isProcessing = true;
        return Wait::end_of_frame();
    }
    GameObject* frame = image ? &image->game_object() : nullptr;
    if (frame) frame->set_active(false);
    url = persistent_data_path() + "/" + imageName;
    if (RenderSystem* rs = RenderSystem::find()) rs->request_capture(url);
    scheduler().invoke(this, &ShareImage::ShowScreenShot, "ShowScreenShot", 1);
    if (frame) frame->set_active(true);

    int best = Prefs::current() ? Prefs::current()->get_int("longestDist", 0) : 0;
    ShareIntent next;
    next.set_action(intent::kActionSend);
    next.put_extra(intent::kExtraStream, url);
    next.put_extra(intent::kExtraText, shareText + std::to_string(best) + gameLink);
    next.put_extra(intent::kExtraSubject, subject);
    next.set_type("image/jpeg");
    obj = &ShareService::current();
    // Built in a local and moved in whole, so an earlier request stays intact until the new one is
    // complete.
    intent = std::move(next);
    isProcessing = false;
    return Wait::done();
}

void ShareImage::ShowScreenShot() {
    FileRead f = read_file(url, kMaxPictureBytes);
    if (f.status != FileStatus::Ok) return;  // not written (yet): the frame stays as it is
    RenderSystem* rs = RenderSystem::find();
    if (!rs) return;
    RenderDevice& dev = rs->device();
    TextureHandle tex = dev.create_texture_from_encoded(f.bytes);
    if (!tex) {
        debug_log("Screenshot %s is not a picture", url.c_str());
        return;
    }
    // The old texture goes only after the new one was created, so a file that fails to decode
    // leaves the previous picture on show.
    if (shown_) dev.destroy_texture(shown_);
    shown_ = tex;
    if (image) {
        image->texture = tex;
        image->set_color({1, 1, 1, 1});
        if (image->transform().child_count() > 0) image->transform().child(0).game_object().set_active(false);
    }
    if (FxManager::fxMan) FxManager::fxMan->GlobalAudioPlayer(FxManager::fxMan->shutter);
}

void ShareImage::ShareScreenShot() {
    // Before the first capture has prepared a request, obj is null and the button does nothing.
    if (obj) obj->start_activity(intent);
}

}  // namespace qv
