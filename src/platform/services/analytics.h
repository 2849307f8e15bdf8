// Analytics as the game talks to it: named events and a collection switch. The desktop one
// appends each event as one JSON line to a file in the data folder; switched off, nothing is
// written. Events are rare (one login per start), so each opens and closes the file.
#pragma once

#include <string>
#include <string_view>

namespace qv {

class JsonWriter;

class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;
    virtual void log_event(std::string_view name) = 0;
    virtual void set_collection_enabled(bool on) = 0;
    virtual bool collection_enabled() const = 0;

    // The one the app installed; null when the game runs without one.
    static AnalyticsService* current();
    static void install(AnalyticsService* s);
};

class JsonLinesAnalytics final : public AnalyticsService {
public:
    explicit JsonLinesAnalytics(std::string path) : path_(std::move(path)) {}
    void log_event(std::string_view name) override;
    void set_collection_enabled(bool on) override { enabled_ = on; }
    bool collection_enabled() const override { return enabled_; }

    const std::string& path() const { return path_; }
    int written() const { return written_; }
    int dropped() const { return dropped_; }
    void dump(JsonWriter& w) const;

private:
    std::string path_;
    bool enabled_ = true;  // collection is on unless switched off
    int written_ = 0, dropped_ = 0;
};

}  // namespace qv
