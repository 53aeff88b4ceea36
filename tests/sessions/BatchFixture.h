#pragma once

// A line of simulated loggers with the Batch Operations list and the Sensor window's tree that
// show them, for the batch start and the batch erase.

#include "LeadControl.h"
#include "ModelCodes.h"
#include "sessions/BatchRows.h"

#include "sensorwindow/SensorTree.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "sensor/DomainCodes.h"

#include "BatchLine.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <vector>

namespace batchtest {

class RecordingView : public sessions::BatchView {
public:
    std::vector<int> changed;
    void RowChanged(int row) override { changed.push_back(row); }
    void Progress(const QString& text) override { progress << text; }
    bool Cancelled() override { return false; }
    QStringList progress;
};

inline std::vector<std::uint16_t> asWords(const RegisterWords& words)
{
    std::vector<std::uint16_t> out;
    for (const qint32 w : words)
        out.push_back(static_cast<std::uint16_t>(w & 0xFFFF));
    return out;
}

class BatchTest : public ::testing::Test {
protected:
    testsupport::SimEnv env;
    std::vector<sim::LoggingInstrument*> line;
    std::vector<sessions::BatchRow> rows;
    SensorTree tree;
    RecordingView view;

    // The batch line, listed as the Batch Operations window lists the Sensor window's tree.
    void makeLine()
    {
        line = sim::addBatchLine(env.bus, env.clock.now());
        for (sim::LoggingInstrument* i : line)
            list(*i, QString::fromLatin1(ModelCode::Name(i->model())) + QStringLiteral(": Sensor ") + QString::number(i->address()),
                 static_cast<int>(i->sessionAddresses().size()));
    }

    // A row and a tree node with sessions session nodes (the last one active). The commands the
    // instrument took while its sessions were made are forgotten.
    void list(sim::Instrument& i, const QString& text, int sessions)
    {
        if (auto* logger = dynamic_cast<sim::LoggingInstrument*>(&i))
            logger->commands.clear();
        sessions::BatchRow row;
        row.checked = true;
        row.text = text;
        row.address = i.address();
        row.model = i.model();
        row.serial = sim::SerialNumberOf(i);  // as the scan read it
        row.sessions = sessions;
        rows.push_back(row);
        SensorTreeNode node;
        node.key = SensorTree::SensorKey(i.address());
        node.text = text;
        node.image = QStringLiteral("SC") + QString::number(i.model());
        node.tag = QString::number(i.address());
        node.serial = row.serial;
        tree.insertRoot(-1, node);
        for (int s = 1; s <= sessions; ++s) {
            SensorTreeNode child;
            child.key = SensorTree::SessionKey(s, i.address());
            child.text = QStringLiteral("Session ") + QString::number(s);
            child.image = s == sessions ? QStringLiteral("@3") : QStringLiteral("@0");
            tree.addChild(node.key, child);
        }
    }

    sessions::BatchRow& row(int address)
    {
        for (sessions::BatchRow& r : rows)
            if (r.address == address)
                return r;
        throw std::runtime_error("no row");
    }
    sim::LoggingInstrument& at(int address) { return *static_cast<sim::LoggingInstrument*>(env.bus.find(address)); }

    QStringList childKeys(int address) const
    {
        QStringList keys;
        if (const SensorTreeNode* n = tree.find(SensorTree::SensorKey(address)))
            for (const SensorTreeNode& c : n->children)
                keys << c.key;
        return keys;
    }
};

}  // namespace batchtest
