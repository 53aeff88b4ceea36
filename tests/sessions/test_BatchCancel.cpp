// Cancel in the Batch Operations window (erase, upload, start) while a request of the run waits
// 20 s for a reply that does not come: the button is there while the run goes, it is taken within
// the try under way (its retry never goes out, nor any request to the instruments after it), and
// the window says "Cancelled" with what was done: each row its own, the label how many were done.

#include "WindowFixture.h"

#include "ModelCodes.h"
#include "link/Globals.h"
#include "sessions/BatchStart.h"
#include "sessions/PhaseTable.h"
#include "sessions/frmBatchOperations.h"
#include "sessions/frmBatchUpload.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace wintest;

namespace {

class BatchCancel : public WindowTest {
protected:
    void SetUp() override
    {
        for (const int address : {3, 4, 5})
            sim::addLogger(env.bus, address, ModelCode::Pelagix, 1, 30);
        frmSensor::Display(0, 999);
        window().Timer1_Timer();
        gComm.giTimeout = 20000;
        gComm.giRetries = 1;
        env.clock.advanceMs(61000);
    }

    QStringList statuses(const frmBatchOperations& w) const
    {
        QStringList out;
        for (const sessions::BatchRow& r : w.rows())
            out << (r.red ? QStringLiteral("red: ") : QString()) + r.status;
        return out;
    }
};

TEST_F(BatchCancel, CancelEndsTheRunWithinTheTryAndSaysWhatWasDone)
{
    const QString folder = env.dir.filePath(QStringLiteral("batch"));
    ASSERT_TRUE(QDir().mkpath(folder));
    gPrefs.gsDefaultPath = folder;
    PhaseTable table{PhaseTable::Kind::Batch};
    table.SelectPhase(1);
    table.UpdateDurations();
    const struct {
        const char* mode;
        QStringList statuses;
        const char* label;
    } cases[] = {
        {"UPLOAD",
         {QStringLiteral("Session Uploaded"), QStringLiteral("red: Not read (cancelled): run again"),
          QStringLiteral("red: Not uploaded: cancelled")},
         "Cancelled: 1 of 3 sensors done"},
        {"START",
         {QStringLiteral("red: Cancelled: session stopped, none started"), QStringLiteral("red: Cancelled: nothing sent"),
          QStringLiteral("red: Cancelled: nothing sent")},
         "Cancelled: 0 of 3 sensors done"},
        {"ERASE",
         {QStringLiteral("Erased"), QStringLiteral("red: Cancelled: not erased"), QStringLiteral("red: Cancelled: not erased")},
         "Cancelled: 1 of 3 sensors done"},
    };
    // The erase last: it takes the sessions the others work on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        frmBatchOperations w;
        ASSERT_TRUE(w.Form_Load(frmSensor::CurrentSensor(), &window().tree()));
        w.SetMode(QLatin1String(c.mode));
        w.SetStartJob(sessions::MakeBatchStartJob(QStringLiteral("Lake 7"), table, false, QDateTime(), false));
        w.show();
        auto* cancel = w.findChild<QPushButton*>(QStringLiteral("cmdCancel"));
        // The instrument at 4 answers nothing once the run reaches it; Cancel 2 s into that try.
        qint64 silentAt = -1, cancelAt = -1;
        bool cancelShown = false;
        std::size_t requestsAtCancel = 0;
        env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
            if (request.isEmpty() || std::uint8_t(request[0]) != 4)
                return reply;
            if (silentAt < 0) {
                silentAt = env.clock.ms();
                env.clock.at(silentAt + 2000, [&] {
                    QTimer::singleShot(0, [&] {
                        cancelAt = env.clock.ms();
                        cancelShown = cancel->isVisible() && cancel->text() == QStringLiteral("&Cancel");
                        requestsAtCancel = env.bus.requests().size();
                        QTest::mouseClick(cancel, Qt::LeftButton);
                    });
                });
            }
            return std::vector<sim::ReplyPart>{};
        });
        QTimer::singleShot(0, [] {
            if (frmBatchUploadFolder* f = frmBatchUploadFolder::Instance())
                f->cmdOK_Click();
        });
        env.bus.clearRequests();
        env.prompts.answer(platform::Answer::Yes);
        w.cmdOK_Click();
        env.bus.setReplyFilter({});

        EXPECT_GE(silentAt, 0) << statuses(w).join(QStringLiteral(" | ")).toStdString();
        if (silentAt < 0 || cancelAt < 0) {
            ADD_FAILURE() << "the run did not reach the silent instrument";
            continue;
        }
        EXPECT_TRUE(cancelShown);
        // Nothing went out after Cancel to the instruments of the run (no retry, no other one; the
        // Sensor window reads its own instrument again once a run wrote into it).
        int silentTries = 0, afterCancel = 0;
        const auto requests = env.bus.requests();
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const sim::LoggedRequest& r = requests[i];
            silentTries += r.address() == 4 ? 1 : 0;
            afterCancel += i >= requestsAtCancel && (r.address() == 4 || r.address() == 5) ? 1 : 0;
        }
        EXPECT_EQ(silentTries, 1);
        EXPECT_EQ(afterCancel, 0);
        EXPECT_LT(env.clock.ms() - cancelAt, 1000);
        EXPECT_EQ(statuses(w), c.statuses);
        EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("lblProgress"))->text(), QLatin1String(c.label));
        EXPECT_EQ(cancel->text(), QStringLiteral("&Close"));
        EXPECT_FALSE(env.prompts.texts().join('\n').contains(QStringLiteral("There was a problem")));
        env.prompts.shown.clear();
        w.close();
        settle();
    }
}

}  // namespace
