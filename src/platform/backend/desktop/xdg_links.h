// Links on a Linux desktop: xdg-email for "mailto:" links, xdg-open for the rest, each
// started with an argument vector (never a shell), so a link is always one argument.
#pragma once

#include <vector>

#include <sys/types.h>

#include "platform/services/links.h"

namespace qv {

class XdgLinks final : public LinkOpener {
public:
    ~XdgLinks() override;
    bool open(const std::string& url) override;

private:
    void reap();
    std::vector<pid_t> children_;
};

}  // namespace qv
