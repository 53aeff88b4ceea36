#pragma once

// The sensor search: every Modbus address from 0 to 255 probed with the identification
// request, whatever scan range the communication options set, and a row for each instrument
// that answers. From a row an instrument can be given a new address. The search works with a
// CSensor of its own and never writes glSensorCodes.

#include "link/STS.h"
#include "sensor/InstrumentGate.h"

#include <QString>

#include <optional>
#include <vector>

class CSensor;

struct SearchRow {
    int address = 0;
    qint32 model = 0;   // the model code the instrument reported (the row's hidden data)
    // The serial number the search read with the instrument's header (nothing when it did not
    // come): with the address and the model, the instrument a row's button writes into.
    std::optional<quint32> serial;
    QString first;      // the address, or "unknown:" and the address for a device of no known model
    QString type;       // the model name
    QString description;
    // The row is an instrument of a known model (new or old register layout).
    bool known() const;
};

// What the search shows while it runs; the window implements it.
class SearchView {
public:
    virtual ~SearchView() = default;
    // False once the window was closed: the search ends at once.
    virtual bool Visible() { return true; }
    // The address about to be probed (the caption counts it).
    virtual void Probing(int address) { (void)address; }
    virtual void RowAdded(const SearchRow& row) { (void)row; }
    // The address just probed (the progress bar); pending window events run after it.
    virtual void Probed(int address) { (void)address; }
};

class SensorSearch {
public:
    static constexpr int FirstAddress = 0;
    static constexpr int LastAddress = 255;

    // Set by Stop, by the address reset and at the end of every search; cleared when a search
    // is started afresh.
    bool StopRequested = false;
    bool Running = false;
    std::vector<SearchRow> Rows;
    // The first address the last search did not probe whole when it was stopped (Stop, a close,
    // Ctrl+Alt's abort); -1 when it went through to the last address.
    int StoppedAt = -1;
    // "Cancelled: addresses 0 to 16 searched, 17 to 255 not" for StoppedAt 17.
    static QString StoppedText(int stoppedAt);

    enum class Outcome { Finished, Closed, Busy };
    // The walk from 0 to 255 with a working CSensor of its own. Busy when a search already runs
    // (nothing happens); Closed when the view went away (the end steps are skipped).
    Outcome Search(SearchView& view);

    // The row an instrument's identification gives (after QuerySensorID succeeded on Sensor):
    // known models with their name and description ("???" when the header or the name cannot be
    // read), any other code as "unknown:" and the address.
    static SearchRow RowFor(CSensor& sensor, int address);

    // The caption of the new-address box (the button beside it), which names it in its refusals.
    static constexpr char NewAddressBox[] = "Reset to address";
    // The check of the new-address box, wherever its text is taken (leaving the box, "Reset to
    // address"): empty for a whole number from 1 to 255; otherwise the refusal to show: "Must be
    // between 1 and 255.", or, for a number with a fraction or two readings, the box's caption and
    // what it takes ("Reset to address takes a whole number: \"10,5\" is 10,5."): an address is
    // never rounded into another one.
    static QString NewAddressRefusal(const QString& text);

    // Giving the instrument of a row a new address.
    struct Reset {
        enum Kind { Written, Failed, Refused, NotConfirmed } kind = Refused;
        QString message;  // for Refused: the text to show
        StatusCode status = stsOK;
    };
    // Refuses a new address the box's check refuses (NewAddressRefusal), one that the
    // Sensor window's scans or this search's rows show as taken ("Address 5 is already in use"),
    // and a row of no known model. Otherwise asks what answers at the row's address who it is
    // (the row's instrument: its model and the serial number the search read) and writes the new
    // address into both bytes of the address register there (operation "Sensor Address", which
    // shows its own failure); when another instrument answers, or none, nothing is written and
    // one box says what answers (NotConfirmed).
    Reset ResetAddress(const SearchRow& row, const QString& newAddressText) const;
    // The words of the box that tells a row's instrument was not found at its address.
    static InstrumentGate::Purpose RowPurpose(const QString& button);
};
