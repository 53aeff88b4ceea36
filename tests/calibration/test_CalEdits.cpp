// What counts as an edit of a calibration page, and how the item boxes show their numbers: the
// dialogs driven as the user drives them (clicks, Tab, Apply, OK) and checked on what the
// instrument holds afterwards and on what the boxes show.

#include "CalFixture.h"

#include "ModelCodes.h"
#include "calibration/frmFactoryCal.h"
#include "calibration/frmFieldCal.h"
#include "ParamCodes.h"
#include "WriteJournal.h"

#include <QListWidget>
#include <QTest>

#include <functional>

using namespace caltest;

namespace {

// The words of a calibration block as the instrument holds them; Address and Size are the
// registers of the memory map that give the block's place and length.
std::vector<int> blockWords(const sim::Instrument& inst, int addressRegister, int sizeRegister)
{
    std::vector<int> out;
    const int start = 0x8000 + inst.reg(addressRegister);
    for (int r = start; r < start + inst.reg(sizeRegister); ++r)
        out.push_back(inst.reg(r));
    return out;
}

std::vector<int> fieldBlock(const sim::Instrument& inst) { return blockWords(inst, 0x8000 + 27, 0x8000 + 26); }

// The words of After that differ from Before, as "word index: before -> after".
QStringList changedWords(const std::vector<int>& before, const std::vector<int>& after)
{
    QStringList out;
    for (std::size_t k = 0; k < std::max(before.size(), after.size()); ++k) {
        const int b = k < before.size() ? before[k] : -1;
        const int a = k < after.size() ? after[k] : -1;
        if (a != b)
            out << QStringLiteral("%1: %2 -> %3").arg(k).arg(b).arg(a);
    }
    return out;
}

}  // namespace

class CalEdits : public CalTest {
protected:
    // On every page of the dialog, in list order: a click into each item box shown and Tab out
    // of it, nothing typed; then OK. Returns the Cal Date each page showed when it was chosen.
    template <typename D>
    static QStringList visitEveryBox(D& d)
    {
        QStringList dates;
        for (int row = 0; row < d.lvChannels->count(); ++row) {
            SCOPED_TRACE(d.lvChannels->item(row)->text().toStdString());
            QTest::mouseClick(d.lvChannels->viewport(), Qt::LeftButton, {},
                              d.lvChannels->visualItemRect(d.lvChannels->item(row)).center());
            EXPECT_EQ(d.CurrentItem(), row + 1);
            dates << d.txtCalValue[0]->text();
            for (std::size_t i = 1; i < d.txtCalValue.size(); ++i) {
                QLineEdit* box = d.txtCalValue[i];
                if (!box->isVisible() || !box->isEnabled() || box->focusPolicy() == Qt::NoFocus)
                    continue;
                const QString shown = box->text();
                QTest::mouseClick(box, Qt::LeftButton);
                EXPECT_TRUE(box->hasFocus()) << i;
                QTest::keyClick(box, Qt::Key_Tab);
                EXPECT_EQ(box->text(), shown) << i;
            }
        }
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
        return dates;
    }

    // Opens the dialog of type D on the instrument at Address and returns the Cal Date of every
    // page; the dialog is then cancelled.
    template <typename D>
    QStringList datesShown(int address)
    {
        open(address);
        QStringList out;
        EXPECT_TRUE(whileShown<D>([&] { D::Display(sensor); }, [&](D& d) {
            for (int row = 0; row < d.lvChannels->count(); ++row) {
                d.lvChannels->setCurrentRow(row);
                out << d.txtCalValue[0]->text();
            }
            QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
        }));
        return out;
    }
};

// Pages left without any numeric edit keep their items and their calibration date (in the
// instrument, and on every page of a new opening), in both dialogs and every locale: a box
// visited and left keeps its text, and leaving it is no edit. The models cover every kind of
// page: the Pelagix of the demo (temperature, electrodes, offsets in display units), the KC40 on
// both conductivity firmwares, the KP44 (pressure) and the KXR logger (inputs with a range list
// and user units). The KC40 on firmware 0x0105 holds a conductivity offset b of 100.0004 mS/cm,
// shown in µS/cm with 2 decimals: 100000.40 (the float holds 100.000396728...); through the
// float again 100000.40 would come back as 100000.41 (the float's step there is 1/64).
// The field dialog's OK writes back the very words it read (the KXR's inputs copy items 5 and 6
// into 11 and 12 only where the user changed them). The advanced dialog's working copy takes the
// electrodes' kind and element from the channel information and the instrument model mirrors
// the cell constant into item 1, so there the dates are compared.
TEST_F(CalEdits, PageLeftWithoutAnEditKeepsItsDate)
{
    auto dates = [](const sim::Instrument& inst, int channels, auto itemRegister) {
        std::vector<int> out;
        for (int c = 0; c < channels; ++c)
            for (int w = 0; w < 2; ++w)
                out.push_back(inst.reg(itemRegister(inst, c, 0) + w));
        return out;
    };
    auto fieldDates = [&](const sim::Instrument& inst) { return dates(inst, sensor.ChannelCount(), fieldItemRegister); };
    auto advancedDates = [&](const sim::Instrument& inst) {
        return dates(inst, sensor.ChannelCount(), advancedItemRegister);
    };
    int address = 10;
    for (const QLocale& locale : userLocales()) {
        const LocaleScope scope(locale);
        for (const auto& [model, firmware] : {std::pair{ModelCode::Pelagix, -1}, std::pair{ModelCode::KC40, -1},
                                              std::pair{ModelCode::KC40, 0x0105}, std::pair{ModelCode::KP44, -1},
                                              std::pair{ModelCode::KXR, -1}}) {
            SCOPED_TRACE(QStringLiteral("%1 model %2 firmware %3").arg(locale.name()).arg(model).arg(firmware).toStdString());
            sim::ProfileOptions options;
            options.firmware = firmware;
            auto& inst = instrument(++address, model, options);
            if (firmware == 0x0105)
                sim::setFieldItem(inst, 1, 7, 100.0004);
            open(address);
            const std::vector<int> field = fieldBlock(inst);
            const std::vector<int> fieldDated = fieldDates(inst);
            const std::vector<int> advancedDated = advancedDates(inst);
            QStringList fieldShown;
            ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); },
                                                 [&](frmFieldCal& d) { fieldShown = visitEveryBox(d); }));
            EXPECT_EQ(fieldDates(inst), fieldDated);
            EXPECT_EQ(changedWords(field, fieldBlock(inst)), QStringList());
            EXPECT_EQ(env.prompts.texts(), QStringList());

            open(address);
            QStringList advancedShown;
            ASSERT_TRUE(whileActive<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); },
                                                   [&](frmFactoryCal& d) { advancedShown = visitEveryBox(d); }));
            EXPECT_EQ(advancedDates(inst), advancedDated);
            EXPECT_EQ(env.prompts.texts(), QStringList());
            EXPECT_EQ(datesShown<frmFieldCal>(address), fieldShown);
            EXPECT_EQ(datesShown<frmFactoryCal>(address), advancedShown);
        }
    }
}

// A box shows the page's decimals as soon as it is left or a reference is copied into it, the
// same as when the page is set up: after OK and a new opening it shows the same text. An offset
// shown in display units has one decimal more than its display: the Pelagix temperature's b in
// °C (2) with 3, the KP44 pressure's b in psi (3) with 4, the KC40 conductivity's b in µS/cm (1)
// with 2; the pH references Ref1 and Ref2 have 4.
TEST_F(CalEdits, BoxShowsThePagesDecimalsOnceLeftOrApplied)
{
    struct Case {
        const char* name;
        int model;
        int row;
        // Types into the page's boxes as the user does; the boxes then looked at.
        std::function<void(frmFieldCal&)> act;
        std::vector<std::pair<int, const char*>> shown;
    };
    auto typeAndTab = [](int index, const char* text) {
        return [index, text](frmFieldCal& d) {
            QLineEdit* box = d.txtCalValue[static_cast<std::size_t>(index)];
            QTest::mouseClick(box, Qt::LeftButton);
            box->selectAll();
            QTest::keyClicks(box, local(text));
            QTest::keyClick(box, Qt::Key_Tab);
        };
    };
    // pH 7 and 4, their millivolts read with Measure.
    auto applyReferences = [this](frmFieldCal& d) {
        QTest::keyClicks(d.txtCalc[0], QStringLiteral("7"));
        QTest::keyClicks(d.txtCalc[2], QStringLiteral("4"));
        measure(d, 0);
        measure(d, 1);
        ASSERT_TRUE(d.cmdApply->isEnabled());
        QTest::mouseClick(d.cmdApply, Qt::LeftButton);
        EXPECT_EQ(env.prompts.texts(), QStringList());
    };
    const Case cases[] = {
        {"temperature b", ModelCode::Pelagix, 0, typeAndTab(2, "12.5"), {{2, "12.500"}}},
        {"pressure b", ModelCode::KP44, 1, typeAndTab(2, "1.5"), {{2, "1.5000"}}},
        {"conductivity b", ModelCode::KC40, 1, typeAndTab(7, "12.5"), {{7, "12.50"}}},
        {"pH references", ModelCode::Pelagix, 1, applyReferences, {{3, "7.0000"}, {4, "4.0000"}}},
    };
    int address = 30;
    for (const QLocale& locale : userLocales()) {
        const LocaleScope scope(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(locale.name(), QString::fromLatin1(c.name)).toStdString());
            sim::ProfileOptions options;
            options.firmware = c.model == ModelCode::KC40 ? 0x0105 : -1;
            auto& inst = instrument(++address, c.model, options);
            for (const std::uint16_t mv : {100, 277})
                inst.scriptedReadings.push_back(sim::readingWithChannel(inst, 1, {mv}));
            auto texts = [&c](const frmFieldCal& d) {
                QStringList out;
                for (const auto& [index, text] : c.shown)
                    out << d.txtCalValue[static_cast<std::size_t>(index)]->text();
                return out;
            };
            QStringList expected;
            for (const auto& [index, text] : c.shown)
                expected << local(text);
            open(address);
            ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
                d.lvChannels->setCurrentRow(c.row);
                c.act(d);
                EXPECT_EQ(texts(d), expected);
                QTest::mouseClick(d.cmdOK, Qt::LeftButton);
                EXPECT_FALSE(d.isVisible());
            }));
            open(address);
            ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
                d.lvChannels->setCurrentRow(c.row);
                EXPECT_EQ(texts(d), expected);
                d.cmdCancel->click();
            }));
        }
    }
}

// Released boxes accept typing and keep the locked colours of the page's other locked boxes
// (the calibration date's): m and b of the advanced pH page of the demo's Pelagix and of the KXR
// logger's voltage input alike, whichever page was shown before.
TEST_F(CalEdits, ReleasedBoxesKeepTheLockedColours)
{
    struct Case {
        int model;
        QString entry;
    };
    const Case cases[] = {{ModelCode::Pelagix, QStringLiteral("2: pH")}, {ModelCode::KXR, QStringLiteral("ch 3 - Voltage")}};
    int address = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        instrument(++address, c.model);
        open(address);
        ASSERT_TRUE(whileShown<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
            const QList<QListWidgetItem*> found = d.lvChannels->findItems(c.entry, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            // Every page before it, then the page itself.
            const int row = d.lvChannels->row(found.front());
            for (int r = 0; r <= row; ++r)
                d.lvChannels->setCurrentRow(r);
            const QPalette locked = d.txtCalValue[0]->palette();
            for (const std::size_t i : {1u, 2u}) {
                SCOPED_TRACE(i);
                QLineEdit* box = d.txtCalValue[i];
                EXPECT_FALSE(box->isReadOnly());
                EXPECT_EQ(box->palette().color(QPalette::Base).name(), locked.color(QPalette::Base).name());
                EXPECT_EQ(box->palette().color(QPalette::Text).name(), locked.color(QPalette::Text).name());
            }
            d.cmdCancel->click();
        }));
    }
}

namespace {

// The requests of a write journal that touch registers First to First + Count - 1, as
// "start+words".
QStringList writesInto(const std::vector<sim::JournalWrite>& journal, int first, int count)
{
    QStringList out;
    for (const sim::JournalWrite& w : journal)
        if (w.start < first + count && w.end() > first)
            out << QStringLiteral("0x%1+%2").arg(w.start, 0, 16).arg(w.words.size());
    return out;
}

}  // namespace

// OK after every page of a dialog was visited without an edit writes nothing at all: no
// calibration block, no calibration date (the instrument records no calibration that did not
// happen), no channel code, mask or text. Both dialogs, on every model the simulator offers with
// a calibration (the radio boxes have none), on the new layout (the block, then its date at 0x801C
// or 0x8018) and on the old one (the advanced block holds its own date in words 8 and 9), under
// C, de_DE and fr_FR. What the dialogs derive on their own is no edit: the KXR's digital copies
// (field items 11 and 12 from 5 and 6; its digital inputs hold a scale of 1 in item 5 and 0 in
// item 11). The Pelagix electrodes' element (advanced item 6), which the advanced dialog takes
// from the channel table, the instrument holds as an earlier OK left it. A thermistor's element
// (advanced item 3) is the one its channel information names, and OK leaves that word alone
// (before, 0x8040 was written on every OK of the new layout: the KC40's and KC44's 0x0102 became
// 0x0402, the KP44's 0x0002).
TEST_F(CalEdits, OkWithoutAnEditWritesNoBlockAndNoDate)
{
    struct Case {
        const char* name;
        int model;
        int firmware;
    };
    const Case cases[] = {{"Pelagix", ModelCode::Pelagix, -1},   {"Pelagix 1.0", ModelCode::Pelagix, 0x0100},
                          {"KC40", ModelCode::KC40, -1},         {"KC40 1.05", ModelCode::KC40, 0x0105},
                          {"KC44", ModelCode::KC44, -1},         {"KP44", ModelCode::KP44, -1},
                          {"KXR", ModelCode::KXR, -1},           {"KXR 1.5", ModelCode::KXR, 0x0105},
                          {"ZKXR", ModelCode::ZKXR, -1},         {"MVQ", ModelCode::MVQ, -1},
                          {"MVQE", ModelCode::MVQE, -1},         {"KP40", ModelCode::KP40, -1}};
    // The blocks' places: from the header on the new layout, fixed on the old one.
    struct Place {
        int start, count;
    };
    auto fieldPlace = [](const sim::Instrument& inst, bool oldLayout) {
        return oldLayout ? Place{0xF06C, 12} : Place{0x8000 + inst.reg(0x8000 + 27), inst.reg(0x8000 + 26)};
    };
    auto advancedPlace = [](const sim::Instrument& inst, bool oldLayout) {
        return oldLayout ? Place{0xF020, 32} : Place{0x8000 + inst.reg(0x8000 + 23), inst.reg(0x8000 + 22)};
    };
    int address = 70;
    for (const QLocale& locale : userLocales()) {
        const LocaleScope scope(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(locale.name(), QString::fromLatin1(c.name)).toStdString());
            sim::ProfileOptions options;
            options.firmware = c.firmware;
            auto& inst = instrument(++address, c.model, options);
            const bool oldLayout = c.model == ModelCode::KP40;
            if (c.model == ModelCode::KXR)
                ASSERT_NE(sim::fieldItem(inst, 7, 5), sim::fieldItem(inst, 7, 11));
            if (c.model == ModelCode::Pelagix)
                for (const int ch : {1, 2, 3})
                    sim::setAdvancedItem(inst, ch, 6, 1);

            open(address);
            ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); },
                                                 [&](frmFieldCal& d) { visitEveryBox(d); }));
            std::vector<sim::JournalWrite> journal = sim::writeJournal(env.bus, address);
            const Place field = fieldPlace(inst, oldLayout);
            EXPECT_EQ(writesInto(journal, field.start, field.count), QStringList()) << "field block";
            EXPECT_EQ(writesInto(journal, 0x801C, 2), QStringList()) << "field date";
            EXPECT_EQ(writesInto(journal, 0, 0x10000), QStringList()) << "anything";
            EXPECT_EQ(env.prompts.texts(), QStringList());

            open(address);
            ASSERT_TRUE(whileActive<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); },
                                                   [&](frmFactoryCal& d) { visitEveryBox(d); }));
            journal = sim::writeJournal(env.bus, address);
            const Place advanced = advancedPlace(inst, oldLayout);
            EXPECT_EQ(writesInto(journal, advanced.start, advanced.count), QStringList()) << "advanced block";
            EXPECT_EQ(writesInto(journal, 0x8018, 2), QStringList()) << "advanced date";
            EXPECT_EQ(writesInto(journal, 0, 0x10000), QStringList()) << "anything";
            EXPECT_EQ(env.prompts.texts(), QStringList());
        }
    }
}

// One value typed on one page: OK writes the block with the edited item and the page's new date,
// then (new layout) the date of the calibration; the old layout's advanced block carries that
// date in words 8 and 9. The words are worked out by hand: 2.5 = 0.625 x 2^2 as SensorFloat
// 0xA000, 0x0002; the virtual clock stands at 14 March 2026 18:00:00 when OK is clicked, packed
// as 0 + 64 x 0 + 4096 x (18 AND 15), then 18 / 16 + 2 x 14 + 64 x 3 + 1024 x 26; the KP40's
// channel dates count days since 1 January 2005: 7742.75 = 0.94515991 x 2^13 as 0xF1F6, 0x000D.
// A value typed and then typed back as it was leaves nothing to write.
TEST_F(CalEdits, OkAfterAnEditWritesTheBlockAndTheDate)
{
    using Words = std::vector<std::uint16_t>;
    const Words twoAndAHalf{0xA000, 0x0002};
    const Words clock{0x2000, 0x68DD};
    struct Case {
        const char* name;
        int model;
        bool advanced;  // Advanced Calibration, else Field Calibration
        int row;        // the page
        bool typedBack; // the box's own text typed again after 2.5: nothing is written
        // The old layout's registers and the words written there; on the new layout those of
        // item 1, the page's date, the calibration date and the channel's other items follow
        // from the instrument's block places.
        std::vector<std::pair<int, Words>> held;
    };
    const Case cases[] = {
        {"field KP44", ModelCode::KP44, false, 1, false, {}},
        {"field KP44 typed back", ModelCode::KP44, false, 1, true, {}},
        {"field KP40", ModelCode::KP40, false, 0, false, {{0xF06C, twoAndAHalf}, {0xF074, clock}}},
        {"advanced KP44", ModelCode::KP44, true, 1, false, {}},
        {"advanced KP44 typed back", ModelCode::KP44, true, 1, true, {}},
        {"advanced KC40 thermistor", ModelCode::KC40, true, 0, false, {}},
        {"advanced KC40 thermistor typed back", ModelCode::KC40, true, 0, true, {}},
        {"advanced KP40", ModelCode::KP40, true, 0, false,
         {{0xF022, twoAndAHalf}, {0xF020, {0xF1F6, 0x000D}}, {0xF028, clock}}},
    };
    int address = 90;
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        const LocaleScope scope(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(locale.name(), QString::fromLatin1(c.name)).toStdString());
            auto& inst = instrument(++address, c.model);
            const bool oldLayout = c.model == ModelCode::KP40;
            std::vector<std::pair<int, Words>> held = c.held;
            if (!oldLayout && !c.typedBack) {
                // Item 1 of the page's channel and its date, the date of the calibration, and
                // the channel's other items as they were (the thermistor's C is 1.263817e-07,
                // which its box shows rounded).
                auto reg = [&](int item) {
                    return c.advanced ? advancedItemRegister(inst, c.row, item) : fieldItemRegister(inst, c.row, item);
                };
                held = {{reg(1), twoAndAHalf}, {reg(0), clock}, {c.advanced ? 0x8018 : 0x801C, clock}};
                const int items = inst.reg(0x8000 + (c.advanced ? 22 : 26)) / inst.reg(0x8000 + 9) / 2;
                for (int k = 2; k < items; ++k)
                    held.push_back({reg(k), inst.regs(reg(k), 2)});
            }
            open(address);
            auto act = [&](auto& d) {
                QTest::mouseClick(d.lvChannels->viewport(), Qt::LeftButton, {},
                                  d.lvChannels->visualItemRect(d.lvChannels->item(c.row)).center());
                QLineEdit* box = d.txtCalValue[1];
                const QString shown = box->text();
                for (const QString& text : c.typedBack ? QStringList{local("2.5"), shown} : QStringList{local("2.5")}) {
                    QTest::mouseClick(box, Qt::LeftButton);
                    box->selectAll();
                    QTest::keyClicks(box, text);
                    QTest::keyClick(box, Qt::Key_Tab);
                }
                env.clock.setWallStart(QDateTime(QDate(2026, 3, 14), QTime(18, 0)).addMSecs(-env.clock.ms()));
                QTest::mouseClick(d.cmdOK, Qt::LeftButton);
                EXPECT_FALSE(d.isVisible());
            };
            if (c.advanced)
                ASSERT_TRUE(whileActive<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, act));
            else
                ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, act));
            EXPECT_EQ(env.prompts.texts(), QStringList());

            const std::vector<sim::JournalWrite> journal = sim::writeJournal(env.bus, address);
            for (const auto& [reg, words] : held)
                EXPECT_EQ(wordsWritten(address, reg), std::vector<int>(words.begin(), words.end()))
                    << "register 0x" << std::hex << reg;
            if (held.empty()) {
                const int block = c.advanced ? advancedItemRegister(inst, 0, 0) : fieldItemRegister(inst, 0, 0);
                const int size = inst.reg(0x8000 + (c.advanced ? 22 : 26));
                EXPECT_EQ(writesInto(journal, block, size), QStringList());
                EXPECT_EQ(writesInto(journal, c.advanced ? 0x8018 : 0x801C, 2), QStringList());
            }
            if (oldLayout)
                EXPECT_EQ(writesInto(journal, 0x8018, 8), QStringList());
        }
    }
}

// One value typed into one item box of one page, on a pressure, a conductivity and a pH channel:
// OK writes that item as the instruments' float, worked out by hand (value = m / 2^23 x 2^e; word
// 1 = m's bits 22..7, word 2 = m's bits 6..0 in bits 15..9, the value's sign in bit 8, the
// exponent's in bit 7, its magnitude in bits 6..0):
// - 1234.5 = 0.6027832 x 2^11: m = 1234.5 x 2^12 = 5056512 = 39504 x 128 + 0 -> 9A50, 000B;
// - 0.1 = 0.8 x 2^-3: m = 0.8 x 2^23 = 6710886.4 -> 6710886 = 52428 x 128 + 102 -> CCCC,
//   102 x 512 + 0x80 + 3 = CC83;
// - -0.35 = -(0.7 x 2^-1): m = 0.7 x 2^23 = 5872025.6 -> 5872026 = 45875 x 128 + 26 -> B333,
//   26 x 512 + 0x100 + 0x80 + 1 = 3581.
// The channel's other items keep their words, in C, de_DE and fr_FR. The Pelagix's pH channel holds
// fill solution 1 in item 4, which the list of fill solutions cannot show here (no solutions
// table: "Custom" alone); before, the edit of b wrote item 4 as 0 (the list's "Custom").
TEST_F(CalEdits, OneEditedItemIsWrittenAsTheHandWorkedFloat)
{
    struct Case {
        const char* name;
        int model;
        bool advanced;
        const char* page;  // part of the page's name in the list
        int item;
        const char* typed;  // with a point; typed with the locale's decimal mark
        std::vector<int> words;
    };
    const Case cases[] = {
        {"KP44 field pressure", ModelCode::KP44, false, "Pressure", 1, "1234.5", {0x9A50, 0x000B}},
        {"KC40 field conductivity", ModelCode::KC40, false, "Conductivity", 3, "0.1", {0xCCCC, 0xCC83}},
        {"Pelagix advanced pH", ModelCode::Pelagix, true, "pH", 2, "-0.35", {0xB333, 0x3581}},
    };
    int address = 110;
    for (const QLocale& locale : userLocales()) {
        const LocaleScope scope(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(locale.name(), QString::fromLatin1(c.name)).toStdString());
            auto& inst = instrument(++address, c.model);
            open(address);
            int row = -1;
            auto reg = [&](int item) {
                return c.advanced ? advancedItemRegister(inst, row, item) : fieldItemRegister(inst, row, item);
            };
            const int items = inst.reg(0x8000 + (c.advanced ? 22 : 26)) / inst.reg(0x8000 + 9) / 2;
            std::vector<std::vector<std::uint16_t>> others;  // items 1.. of the page but the edited one
            auto act = [&](auto& d) {
                for (int r = 0; r < d.lvChannels->count() && row < 0; ++r)
                    if (d.lvChannels->item(r)->text().contains(QString::fromLatin1(c.page)))
                        row = r;
                ASSERT_GE(row, 0);
                for (int k = 1; k < items; ++k)
                    others.push_back(k == c.item ? std::vector<std::uint16_t>{} : inst.regs(reg(k), 2));
                QTest::mouseClick(d.lvChannels->viewport(), Qt::LeftButton, {},
                                  d.lvChannels->visualItemRect(d.lvChannels->item(row)).center());
                QLineEdit* box = d.txtCalValue[static_cast<std::size_t>(c.item)];
                ASSERT_TRUE(box->isVisible());
                QTest::mouseClick(box, Qt::LeftButton);
                box->selectAll();
                QTest::keyClicks(box, local(c.typed));
                QTest::keyClick(box, Qt::Key_Tab);
                QTest::mouseClick(d.cmdOK, Qt::LeftButton);
                EXPECT_FALSE(d.isVisible());
            };
            if (c.advanced)
                ASSERT_TRUE(whileActive<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, act));
            else
                ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, act));
            EXPECT_EQ(env.prompts.texts(), QStringList());
            EXPECT_EQ(wordsWritten(address, reg(c.item)), c.words);
            EXPECT_EQ(inst.regs(reg(c.item), 2), std::vector<std::uint16_t>(c.words.begin(), c.words.end()));
            for (int k = 1; k < items; ++k)
                if (k != c.item)
                    EXPECT_EQ(inst.regs(reg(k), 2), others[static_cast<std::size_t>(k - 1)]) << "item " << k;
        }
    }
}
