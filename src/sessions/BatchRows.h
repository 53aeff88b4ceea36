#pragma once

// The rows of the Batch Operations window's instrument list, as the batch operations (start,
// erase, upload) read and write them, and what an operation reports back while it runs. The
// window owns the rows; an operation changes a row's status and colour and tells the view.

#include <QString>

#include <optional>
#include <vector>

namespace sessions {

struct BatchRow {
    bool checked = false;
    QString text;       // model name, ": ", description (as in the Sensor window's tree)
    int address = 0;    // the Address column
    int sessions = 0;   // the Sessions column: sessions the Sensor window showed
    // The Sensor window did not read the instrument's session list: Sessions is no count of its
    // sessions (the column says "not read"), and the operations read the instrument first.
    bool sessionsRead = true;
    int model = 0;      // the item's tag: the model code
    // The serial number the Sensor window read (nothing when it was not read whole): with the
    // address and the model, the instrument the operations write into.
    std::optional<quint32> serial;
    // The data file of its last session as the Sensor window last read the instrument: the
    // session's name and the file's bytes (0: not known). The upload folder is checked against
    // these before any instrument is read.
    QString lastSession;
    qint64 fileBytes = 0;
    QString status;     // the Status column
    QString statusTip;  // the Status cell's tool tip: the outcome in full (empty: none)
    bool red = false;   // the item's text is red after a failure
};

class BatchView {
public:
    virtual ~BatchView() = default;
    // rows[row]'s status or colour changed.
    virtual void RowChanged(int row) = 0;
    // The progress label's text (lblProgress).
    virtual void Progress(const QString& text) = 0;
    // True once the user asked to stop; checked between instruments and between blocks.
    virtual bool Cancelled() = 0;
};

}  // namespace sessions
