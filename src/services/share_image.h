// ShareImage: the game-over screenshot. Captures the screen when a run ends, shows the
// picture on the game-over screen a second later with the shutter sound, and keeps a
// share request (picture, boast text, store link) that the share button hands over.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/render/render_types.h"
#include "platform/services/share_service.h"

namespace qv {

class RawImage;

class ShareImage : public Behaviour {
public:
    bool isProcessing = false;
    const std::string shareText = "I Love #Quorvel by #Tarnwick. Beat My HighScore of ";
    const std::string gameLink;
    const std::string subject = "Best Game Ever";
    const std::string imageName = "ScreenGrabQuorvel.jpg";
    Ref<RawImage> image;
    std::string url;

    ShareImage();
    ShareImage(const ShareImage& o);

    void on_destroy() override;
    void visit_refs(RefVisitor& v) override;

    void CaptureScreenShot();
    void ShareScreenShot();
    void ShowScreenShot();

    // The request the share button would send; empty until a capture has prepared one.
    const ShareIntent* prepared() const { return obj ? &intent : nullptr; }

private:
    Wait capture(Routine& r);

    ShareService* obj = nullptr;  // the "activity" that starts the request
    ShareIntent intent;
    TextureHandle shown_;
};

}  // namespace qv
