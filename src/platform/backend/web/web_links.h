// Links in the browser: a new tab with no way back to this page ("mailto:" links go to the
// browser, which hands them to the mail app it knows).
#pragma once

#include "platform/services/links.h"

namespace qv {

class WebLinks final : public LinkOpener {
public:
    // False when the browser blocked the tab (a pop-up blocker, no gesture).
    bool open(const std::string& url) override;
};

}  // namespace qv
