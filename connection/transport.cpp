#include "connection/transport.h"

#include <algorithm>
#include <stdexcept>

namespace plexor::connection {

ConnectDeadline::ConnectDeadline(int32_t seconds)
    : seconds_(seconds), end_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {}

bool ConnectDeadline::expired() const { return seconds_ > 0 && std::chrono::steady_clock::now() >= end_; }

std::chrono::milliseconds ConnectDeadline::remaining() const {
    using Milliseconds = std::chrono::milliseconds;
    if (seconds_ <= 0) return Milliseconds(0);
    const auto left = std::chrono::duration_cast<Milliseconds>(end_ - std::chrono::steady_clock::now());
    return std::max(left, Milliseconds(1));
}

void Transport::sendTogether(const std::vector<std::vector<uint8_t>>&, const std::vector<uint8_t>&) {
    throw std::logic_error("this transport sends each request alone");
}

}  // namespace plexor::connection
