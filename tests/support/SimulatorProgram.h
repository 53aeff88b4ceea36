#pragma once

// The quorvex-sim program on a pseudo-terminal, driven by its commands on its standard input (the
// lead moved with "move ADDRESS MODEL [SERIAL]" and back with "back ADDRESS"), and the port the
// program under test opens on it, keeping every frame it writes.

#include "TestPaths.h"

#include "platform/Platform.h"
#include "platform/QtSerialLine.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

namespace testsupport {

struct SimulatorProgram {
    QProcess process;
    QString path;  // the pseudo-terminal it serves; empty when it did not start
    explicit SimulatorProgram(const QStringList& instruments)
    {
        QStringList args;
        for (const QString& i : instruments)
            args << QStringLiteral("--instrument") << i;
        process.start(testpaths::Simulator(), args);
        if (process.waitForStarted(5000) && process.waitForReadyRead(5000))
            path = QString::fromLocal8Bit(process.readLine()).trimmed();
    }
    ~SimulatorProgram()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
    SimulatorProgram(const SimulatorProgram&) = delete;
    SimulatorProgram& operator=(const SimulatorProgram&) = delete;
    // One command, and the line the program answers it with.
    std::string command(const char* line)
    {
        process.write(line);
        process.write("\n");
        while (!process.canReadLine())
            if (!process.waitForReadyRead(5000))
                return "no answer";
        return QString::fromLocal8Bit(process.readLine()).trimmed().toStdString();
    }
};

// The port as the program opens it, keeping every frame it writes.
struct WatchedSerialLine : platform::QtSerialLine {
    QList<QByteArray> sent;
    bool write(const QByteArray& bytes) override
    {
        sent << bytes;
        return platform::QtSerialLine::write(bytes);
    }
    // "17", "3 8004", "16 f600 0909" (a write's register and its data): the frames sent from
    // From on, the wake-up broadcasts left out.
    QStringList framesFrom(qsizetype from) const
    {
        QStringList out;
        for (qsizetype i = from; i < sent.size(); ++i) {
            const QByteArray& f = sent[i];
            if (f.size() < 2 || f[0] == 0)
                continue;
            const int function = quint8(f[1]);
            if (function == 17 || f.size() < 4) {
                out << QString::number(function);
                continue;
            }
            QString text = QStringLiteral("%1 %2").arg(function).arg((quint8(f[2]) << 8) | quint8(f[3]), 4, 16, QLatin1Char('0'));
            if (function == 16 && f.size() > 9)
                text += QLatin1Char(' ') + QString::fromLatin1(f.mid(7, f.size() - 9).toHex());
            out << text;
        }
        return out;
    }
};

}  // namespace testsupport
