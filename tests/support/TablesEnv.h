#pragma once

// A headless world for the reference tables: the program folder and the settings file of a
// SimEnv, with helpers to place table files in that folder.

#include "TestPaths.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

namespace testsupport {

class TablesEnv : public SimEnv {
public:
    QString programDir() const { return places->programDir(); }

    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(QDir(programDir()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Places the shipped "units.inf", "sensorelements.inf" and "sensorrange.inf" beside the program.
    void useShippedTables() const
    {
        for (const char* name : {"units.inf", "sensorelements.inf", "sensorrange.inf"}) {
            QFile file(QDir(testpaths::DataDir()).filePath(QLatin1String(name)));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
            write(QLatin1String(name), file.readAll());
        }
    }

    std::unique_ptr<QSettings> settings() const { return places->settings(); }

    // The settings file as it stands on disk (empty when there is none).
    QByteArray settingsBytes() const
    {
        QFile file(places->settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

}  // namespace testsupport
