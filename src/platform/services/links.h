// Links opened with the device: web pages in the browser, "mailto:" links in the mail app.
// The game never learns whether they opened. Every link goes to the trace as {"ev":"link"}.
#pragma once

#include <string>
#include <vector>

namespace qv {

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // False when the device could not even be asked.
    virtual bool open(const std::string& url) = 0;

    // The one the app installed, or a recorder.
    static LinkOpener& current();
    static void install(LinkOpener* opener);
};

// Keeps the links instead of opening them: headless runs and tests.
class RecordingLinks final : public LinkOpener {
public:
    bool open(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

// Traces the link and hands it to the current opener.
bool open_link(const std::string& url);

}  // namespace qv
