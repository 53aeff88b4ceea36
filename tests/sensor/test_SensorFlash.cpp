// Flash access: page arithmetic of both layouts, reads through the page window and the chunked
// writes of an image, over simulated instruments that log.

#include "WritePermitForTests.h"
#include "SensorFixture.h"

#include "Flash.h"

#include "link/Globals.h"

using namespace sensortest;

namespace {

constexpr int kAddress = kLoggerAddress;

using Flash = LoggerTest;

// ---- Page arithmetic ---------------------------------------------------------------------------------

struct PageCase {
    int model;  // 12: new layout, 1: old layout
    qint64 address;
    StatusCode status;
    int page;    // written to the page register (-1: nothing sent)
    qint64 window;  // the address afterwards
};

TEST_F(Flash, PageAndWindowRegisterOfAnAddress)
{
    const PageCase cases[] = {
        {12, 0, stsOK, 0, 0},
        {12, 4095, stsOK, 0, 4095},
        {12, 4096, stsOK, 1, 0},
        {12, 0x10002, stsOK, 16, 2},
        {12, 65535LL * 4096 + 4095, stsOK, 65535, 4095},
        {12, 65536LL * 4096, stsUnrecognizedParameter, -1, 65536LL * 4096},
        {12, -1, stsUnrecognizedParameter, -1, -1},
        {1, 127, stsOK, 0, 127},
        {1, 128, stsOK, 1, 0},
        {1, 24290, stsOK, 189, 98},
        {1, 65535LL * 128 + 127, stsOK, 65535, 127},
        {1, 65536LL * 128, stsUnrecognizedParameter, -1, 65536LL * 128},
    };
    for (const PageCase& c : cases) {
        logger(c.model);
        qint64 address = c.address;
        EXPECT_EQ(sensor.SetFlashMap(address), c.status) << c.model << " " << c.address;
        EXPECT_EQ(address, c.window) << c.model << " " << c.address;
        EXPECT_EQ(sent(), c.page < 0 ? QStringList() : QStringList{page(c.page)}) << c.model << " " << c.address;
    }
}

TEST_F(Flash, ThePageIsWrittenOnEveryCall)
{
    logger(12);
    qint64 a = 5000;
    qint64 b = 5001;
    ASSERT_EQ(sensor.SetFlashMap(a), stsOK);
    ASSERT_EQ(sensor.SetFlashMap(b), stsOK);
    EXPECT_EQ(sent(), QStringList({page(1), page(1)}));
}

// ---- Reads ---------------------------------------------------------------------------------------------

TEST_F(Flash, ReadsAreSplitAtThePageEnd)
{
    sim::LoggingInstrument& inst = logger(12);
    std::vector<std::uint16_t> words;
    for (int i = 0; i < 300; ++i)
        words.push_back(static_cast<std::uint16_t>(0xA000 + i));
    inst.setFlash(4096 * 3 - 100, words);

    RegisterWords data;
    EXPECT_EQ(sensor.ReadFlash(4096 * 3 - 100, 300, data, QStringLiteral("ReadUploadData")), stsOK);
    ASSERT_EQ(data.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(data[static_cast<std::size_t>(i)], 0xA000 + i) << i;
    // Page 2 from register 3996 to its end, then page 3 from register 0; 96 registers a request.
    EXPECT_EQ(sent(), QStringList({page(2), read(kAddress, 3996, 96), read(kAddress, 4092, 4), page(3),
                                   read(kAddress, 0, 96), read(kAddress, 96, 96), read(kAddress, 192, 8)}));

    // The text form: two bytes a word, high byte first; the caller's array is not shrunk.
    QByteArray text;
    EXPECT_EQ(sensor.ReadFlashString(4096 * 3 - 100, 5, text, QStringLiteral("Session")), stsOK);
    EXPECT_EQ(text, QByteArray::fromHex("A000A001A0"));
    RegisterWords big(10, -1);
    EXPECT_EQ(sensor.ReadFlash(4096 * 3 - 100, 2, big, QStringLiteral("Read session start date")), stsOK);
    EXPECT_EQ(big, (RegisterWords{0xA000, 0xA001, -1, -1, -1, -1, -1, -1, -1, -1}));
}

TEST_F(Flash, ReadLimitsAndFailures)
{
    sim::LoggingInstrument& inst = logger(12);
    sent();
    RegisterWords data;
    // The byte count of one read is a signed 16-bit number: 16383 words at most.
    EXPECT_EQ(sensor.ReadFlash(0, 16384, data, QStringLiteral("ReadUploadData")), stsUnrecognizedParameter);
    EXPECT_EQ(sensor.ReadFlash(0, -1, data, QStringLiteral("ReadUploadData")), stsUnrecognizedParameter);
    EXPECT_EQ(sensor.ReadFlash(-2, 4, data, QStringLiteral("ReadUploadData")), stsUnrecognizedParameter);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(sensor.ReadFlash(4096, 16383, data, QStringLiteral("ReadUploadData")), stsOK);
    EXPECT_EQ(data.size(), 16383u);
    // Four pages, each selected before its part.
    EXPECT_EQ(sent().size(), 4 + 3 * ((8192 + 191) / 192) + (8190 + 191) / 192);

    // A failed page selection ends the read before the window is read.
    failRegisters(kAddress, 0xF800, 0xF800);
    EXPECT_EQ(sensor.ReadFlash(8, 4, data, QStringLiteral("Session")), stsCommFailure);
    EXPECT_EQ(sent(), QStringList(gComm.giRetries + 1, page(0)));
    // A flash word the instrument cannot read fails the read; the caller's array stays.
    inst.makeUnreadable(10, 1);
    RegisterWords kept{1, 2, 3, 4};
    EXPECT_NE(sensor.ReadFlash(8, 4, kept, QStringLiteral("Session")), stsOK);
    EXPECT_EQ(kept, (RegisterWords{1, 2, 3, 4}));
}

// ---- Writes -----------------------------------------------------------------------------------------------

QByteArray image(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>((i * 7 + i / 256) & 0xFF));
    return bytes;
}

// The flash words holding bytes, high byte first.
QByteArray flashBytes(const sim::LoggingInstrument& inst, qint64 address, int byteCount)
{
    QByteArray out;
    for (const std::uint16_t w : inst.flash(address, (byteCount + 1) / 2)) {
        out.append(static_cast<char>(w >> 8));
        out.append(static_cast<char>(w & 0xFF));
    }
    return out;
}

// The requests of one chunk: its page, then the window writes of at most 96 registers.
QStringList chunkRequests(int pageNumber, int window, int byteCount)
{
    QStringList out{write(kAddress, 0xF800, {pageNumber})};
    for (int words = (byteCount + 1) / 2; words > 0;) {
        const int n = std::min(words, 96);
        QByteArray body;
        for (const int b : {kAddress, 16, window >> 8, window & 0xFF, 0, n, 2 * n})
            body.append(static_cast<char>(b));
        out << testsupport::hex(body).left(20);  // compared by prefix: function, start, count
        window += n;
        words -= n;
    }
    return out;
}

TEST_F(Flash, WriteBytesInChunksOfOnePageEachWithItsOwnSelection)
{
    sim::LoggingInstrument& inst = logger(12);
    const QByteArray data = image(20000);
    const qint64 r = 4096;  // where a firmware image goes
    EXPECT_EQ(sensor.WriteBytes(WritePermitForTests::For(sensor), r, 20000, data, QStringLiteral("Load Firmware")), stsOK);
    EXPECT_EQ(flashBytes(inst, r, 20000), data);

    // 8192, 8192 and 3616 bytes at word addresses R, R + 4096 and R + 8192.
    const QStringList expected = chunkRequests(1, 0, 8192) + chunkRequests(2, 0, 8192) + chunkRequests(3, 0, 3616);
    const QStringList requests = sent();
    ASSERT_EQ(requests.size(), expected.size());
    for (qsizetype i = 0; i < requests.size(); ++i)
        EXPECT_TRUE(requests[i].startsWith(expected[i])) << i << " " << requests[i].left(30).toStdString();
}

TEST_F(Flash, OldLayoutChunksEndAtTheirPage)
{
    sim::LoggingInstrument& inst = logger(1);
    const QByteArray data = image(9000);
    EXPECT_EQ(sensor.WriteBytes(WritePermitForTests::For(sensor), 130, 9000, data, QStringLiteral("SessionHeader ")), stsOK);
    EXPECT_EQ(flashBytes(inst, 130, 9000), data);
    // Page 1 from register 2 to its end (252 bytes), then 128-word pages from register 0: pages
    // 2 to 35 whole and 44 bytes on page 36.
    QStringList expected = chunkRequests(1, 2, 252);
    for (int p = 2; p <= 35; ++p)
        expected += chunkRequests(p, 0, 256);
    expected += chunkRequests(36, 0, 44);
    const QStringList requests = sent();
    ASSERT_EQ(requests.size(), expected.size());
    for (qsizetype i = 0; i < requests.size(); ++i)
        EXPECT_TRUE(requests[i].startsWith(expected[i])) << i;
}

TEST_F(Flash, WriteBytesEdges)
{
    sim::LoggingInstrument& inst = logger(12);
    sent();
    // Nothing to write: nothing sent.
    EXPECT_EQ(sensor.WriteBytes(WritePermitForTests::For(sensor), 100, 0, QByteArray(), QStringLiteral("x")), stsOK);
    // More bytes than the image holds: refused before anything is written.
    EXPECT_EQ(sensor.WriteBytes(WritePermitForTests::For(sensor), 100, 5, QByteArray("abcd"), QStringLiteral("x")), stsException);
    EXPECT_EQ(sensor.WriteBytes(WritePermitForTests::For(sensor), -1, 4, QByteArray("abcd"), QStringLiteral("x")), stsUnrecognizedParameter);
    EXPECT_TRUE(sent().isEmpty());

    // An odd count is padded with a blank.
    EXPECT_EQ(sensor.WriteBytes(WritePermitForTests::For(sensor), 100, 3, QByteArray("abcd"), QStringLiteral("Session Map")), stsOK);
    EXPECT_EQ(sent(), QStringList({page(0), write(kAddress, 100, {0x6162, 0x6320})}));
    EXPECT_EQ(inst.flash(100, 2), (std::vector<std::uint16_t>{0x6162, 0x6320}));

    // A failed data write ends the operation quietly (the callers report): no further chunk.
    failRegisters(kAddress, 0, 95);
    EXPECT_EQ(sensor.WriteBytes(WritePermitForTests::For(sensor), 4096 * 5, 9000, image(9000), QStringLiteral("Load Firmware")), stsCommFailure);
    const QStringList requests = sent();
    ASSERT_EQ(requests.size(), 1 + gComm.giRetries + 1);
    EXPECT_EQ(requests.first(), page(5));
    for (int t = 1; t <= gComm.giRetries + 1; ++t)
        EXPECT_TRUE(requests[t].startsWith(QLatin1String("07 10 00 00 00 60 C0 "))) << t;
    EXPECT_TRUE(env.prompts.shown.empty());
}

}  // namespace
