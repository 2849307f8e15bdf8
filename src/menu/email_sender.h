// EmailSender: the feedback mail, opened prefilled in the device's mail app.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/component.h"

namespace qv {

class EmailSender : public Behaviour {
public:
    std::string emailAdress;
    std::string subject;
    std::string body;

    void SendEmail();
    // Standard URL escaping (UTF-8 bytes, spaces as "+"), then every "+" as "%20".
    static std::string MyEscapeURL(std::string_view url);
    // The link SendEmail opens.
    std::string mail_link() const;
};

}  // namespace qv
