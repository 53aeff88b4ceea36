#pragma once

#include <QByteArray>

#include <vector>

namespace sim {

// Cuts the byte stream a master sends into request frames. The length of a request follows from
// its function code (3, 4, 6: 8 bytes; 16: 9 + byte count; 17, 64: 4 bytes); a request of any
// other function is whatever has arrived when the line falls silent (flush()).
class RequestFramer {
public:
    void feed(const QByteArray& bytes);
    // The complete frames so far, in order.
    std::vector<QByteArray> take();
    // Ends the frame in progress (the line went quiet) and returns it, or an empty array.
    QByteArray flush();
    bool pending() const { return !buffer_.isEmpty(); }

private:
    QByteArray buffer_;
};

}  // namespace sim
