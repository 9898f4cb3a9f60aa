/*
 * Queues a failed or cancelled reply as each request is made, for the next poll to collect.
 */
#include "platform/Services.h"

#include <utility>

namespace clutch {

RequestId NullHttpClient::post(const std::string&, const std::string&) {
    HttpReply r;
    r.id = next_++;
    r.ok = false;
    r.error = "no score server";
    pending_.push_back(r);
    return r.id;
}

std::vector<HttpReply> NullHttpClient::poll() {
    // Leaves the queue empty, so a reply is handed out only once.
    return std::exchange(pending_, {});
}

DialogId NullTextDialog::open(const std::string&, const std::string&) {
    DialogReply r;
    r.id = next_++;
    pending_.push_back(r);
    return r.id;
}

std::vector<DialogReply> NullTextDialog::poll() {
    return std::exchange(pending_, {});
}

} // namespace clutch
