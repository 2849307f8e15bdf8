/*
 * Passes each URL straight to open_link_outside and returns its result unchanged.
 */
#include "platform/backend/web/web_links.h"

#include "platform/backend/sdl_gl/open_link.h"

namespace qv {

bool WebLinks::open(const std::string& url) { return open_link_outside(url); }

}  // namespace qv
