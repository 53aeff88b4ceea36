#pragma once

// The bus scan: walks a range of Modbus addresses, identifies every instrument that answers,
// reads its main configuration, adds its node to the Sensor window's tree, records its model
// code in glSensorCodes and reads its sessions. A radio host (Halcyne) at address 1 arms the
// link's radio wake-up on failure and, with mapped scanning on, restricts the walk to the
// addresses of the host's route table. Repeated scans (Alt+Refresh) count how often each
// instrument answers.

#include "link/STS.h"
#include "sensor/RouteTable.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class CSensor;
class SensorTree;

// What the scan shows outside the tree; the Sensor window implements it over the main window.
class ScanView {
public:
    virtual ~ScanView() = default;
    // The Sensor window is loaded (only then does an empty bus give the "No Sensors Found" box).
    virtual bool WindowLoaded() { return true; }
    // The main window's progress bar: shown at 0 of Maximum, moved on, and hidden again with its
    // maximum back at 100.
    virtual void ProgressStart(int maximum) { (void)maximum; }
    virtual void ProgressValue(int value) { (void)value; }
    virtual void ProgressEnd() {}
    // The main window's Configure menu is disabled until the menus are rebuilt for the instrument
    // selected after the scan.
    virtual void DisableConfigMenu() {}
    // The Modbus statistics window lists the addresses now in glSensorCodes.
    virtual void StatisticsScanned() {}
};

class BusScan {
public:
    BusScan(CSensor& sensor, SensorTree& tree, ScanView& view);
    // The object the scan identifies and reads into (the window replaces its own now and then).
    void SetSensor(CSensor& sensor) { sensor_ = &sensor; }

    // The addresses a mapped scan queries (0 to 256); kept from the last route table read, plus
    // address 1.
    std::array<bool, 257> MappedAddress{};
    // Per address: how many repeated scans found an instrument there.
    std::array<qint16, 256> ScanHits{};
    // The number of repeated scans since the window last opened; 0 for a normal scan.
    qint32 ScanCount = 0;
    // The route table the last mapped scan read from the radio host.
    RouteTable Routes;

    // The walk over StartAt to EndAt. StartAt below 1: a full scan from giMinAddress that first
    // empties the tree, glSensorCodes and ScanHits; EndAt above 255: up to giMaxAddress. While
    // ScanCount is not 0 the walk starts at giMinAddress and empties nothing. Returns stsOK when
    // the tree holds a node afterwards, stsUnknownError otherwise (after the "No Sensors Found"
    // box while the window is loaded). Leaves the sensor object cleared.
    StatusCode FindSensors(int StartAt, int EndAt);

    // Removes the nodes of the addresses First to Last that held a model code, and their codes
    // (a rescan's first step).
    void ForgetRange(int First, int Last);

    // Adds or updates the node of the instrument the sensor object holds. After: nullopt appends
    // at the end of the root level, -1 inserts first, k inserts after the root node at position
    // k; it is moved to the new node's position, or to the existing node's position when the
    // instrument already has a node. ReadStatus is the configuration read's status. Returns the
    // node's key. Identified is the model code the walk's identification found, for a read that
    // failed to identify the instrument again.
    QString AddSensorNode(std::optional<int>& After, StatusCode ReadStatus, qint32 Identified = 0);

    // The node text: model name, ": ", description, and "-Uninitialized" when a whole
    // configuration header said it is not initialised. What the read did not get is marked:
    // "(not read)" for the name when the configuration was not read, "(name not read)" for a name
    // that was not, " (not read in full)" after a read (ReadStatus) that stopped later. The model
    // is the object's, or Identified when the object's identification failed.
    static QString NodeText(const CSensor& sensor, StatusCode ReadStatus = stsOK, qint32 Identified = 0);
    // The node's colour: red when the instrument is not initialised (or not known to be) or its
    // read (ReadStatus) stopped, else the window-text colour.
    static std::uint32_t NodeColor(const CSensor& sensor, StatusCode ReadStatus);
    // The model code a node shows: the object's, or Identified when it holds none.
    static qint32 NodeModel(const CSensor& sensor, qint32 Identified);
    // The line of the scan's end message for an instrument whose node is marked as not read in
    // any part; empty when it was read whole.
    static QString NotReadLine(const CSensor& sensor, StatusCode ReadStatus, qint32 Identified = 0);
    // The head of the scan's end message above those lines.
    static QString NotReadHead();
    // "SC" and the model code; a code above 13 takes the picture of the unknown model, "SC13".
    static QString ImageKey(qint32 code);

private:
    // One walk's state from its start to its end.
    struct Walk;
    // Settles the range and the insertion point, empties what a full scan starts without, and
    // opens the walk (log, progress, status bar, operation bracket).
    void start(Walk& walk, int StartAt, int EndAt);
    // Asks one address for its identity; false when the user ends the walk.
    bool probe(Walk& walk, int address);
    // Reads the instrument found at Address, adds its node and, for the radio host at address 1,
    // arms the radio wake-up and reads its route table.
    // False when the user stopped the read of the instrument found (no node is added then).
    bool add(Walk& walk, int address, qint32 code);
    // Closes the bracket, reports the missing radio addresses, clears the sensor object and
    // tells whether anything was found.
    StatusCode finish(Walk& walk);

    CSensor* sensor_;
    SensorTree& tree_;
    ScanView& view_;
};

namespace SessionNodes {

// "Complete", "Pending", "Paused", "Active" for states 0 to 3; "Unknown" for any other.
QString StateName(qint32 state);
// The tag of a session node: " Complete - 12 Records " for an earlier session, " " + state
// name + " - " + records + " Records " for the last.
QString Tag(qint32 state, qint32 records);

// Rebuilds the session nodes of the instrument at Address from its sessions when their number
// differs from the node's children (all children removed, then one node per session; the last
// gets the image and tag of State). Nothing changes when the numbers are equal or the
// instrument has no node. Returns true when the instrument has no sessions and its children
// were rebuilt (the selected session is then gone).
bool Rebuild(SensorTree& tree, int address, const QStringList& sessions, qint32 state,
             const std::function<qint32(int)>& recordsInSession);

// Gives the last session node of the instrument the image "@" + State and its tag.
void MarkLast(SensorTree& tree, int address, qint32 state, qint32 records);

}  // namespace SessionNodes
