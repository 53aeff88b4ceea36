// quorvex-sim: simulated instruments on a pseudo-terminal.
//
//   quorvex-sim --help   (the model codes and every option, on standard output)
//   quorvex-sim [--instrument ADDRESS:MODEL[:SESSIONS:RECORDS]]... [--remote ADDRESS:MODEL[:VIA]]...
//               [--error-rate PERCENT] [--idle-noise MS] [--delay-reply WHICH:MS[:MEANWHILE]]...
//               [--repeat-replies GAPS[:mixed][:old][:glued]] [--turnaround MS] [--batch-line]
//
// Each instrument gets its model's profile (register layout, status block, clock); a model that
// logs can be given SESSIONS closed sessions of RECORDS records each in its flash. Model 8 is a
// radio host. A remote sits behind the radio host at address 1 (heard only when the host wakes
// it) and gets a route in the host's route table: through radio VIA, or, without VIA, a radio of
// its own directly under the host.
//
// --error-rate leaves that share of the replies out (evenly spread); --idle-noise sends three
// stray bytes every MS milliseconds while no request comes in; --delay-reply holds one chosen reply
// back by MS milliseconds, and the replies to the requests that come meanwhile follow it, or are
// lost (alone), or the next one is lost (next-lost); --repeat-replies sends every reply again after a
// gap, as a radio repeater does; --turnaround makes every instrument answer MS milliseconds after a
// request. An instrument returns to address 1 when it hears the address
// recovery word.
//
// --batch-line adds the loggers of sim::addBatchLine at addresses 3, 5, 7 and 9 (different models,
// clocks off the computer's, one full, one unreachable), for working on many instruments at once.
//
// Prints the pseudo-terminal's path alone on its first line, then serves until stopped.
// Without --instrument it offers instruments at addresses 1, 3 and 5.
//
// --modem ANSWER[:SECONDS] also serves a telephone modem in front of the same instruments on a
// second pseudo-terminal, whose path is printed alone on the second line. It answers a dial
// after SECONDS (default 8) with ANSWER: connect, connect-lower, busy, no-carrier, error or
// silent; after CONNECT it carries the bus.
//
// While it serves, its standard input takes commands that move the lead (LeadControl.h): "move
// ADDRESS MODEL [SERIAL]" puts another instrument at ADDRESS while the port stays open, "back
// ADDRESS" puts the one before back; each is answered by one line on standard output.

#include "BatchLine.h"
#include "Demo.h"
#include "Firmware.h"
#include "Flash.h"
#include "LeadControl.h"
#include "LineFaults.h"
#include "Modem.h"
#include "ModemPty.h"
#include "Profiles.h"
#include "PtyServer.h"
#include "RadioHost.h"
#include "Simulator.h"

#include "sensor/DomainCodes.h"

#include <QCoreApplication>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {
std::atomic<bool> gStop{false};

// The server's time base (the pseudo-terminal server stamps requests with it).
qint64 steadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Every instrument on the bus (remotes behind the radio host are on it too) reads the
// computer's time and shows readings that move.
void liven(sim::Bus& bus)
{
    const qint64 now = steadyNowMs();
    const QDateTime wall = QDateTime::currentDateTime();
    for (int address = 1; address <= 255; ++address)
        if (auto* inst = dynamic_cast<sim::ModelInstrument*>(bus.find(address)))
            sim::makeLively(*inst, now, wall, static_cast<std::uint32_t>(address));
}
void onSignal(int) { gStop = true; }

const char kUsage[] = "usage: quorvex-sim [--instrument ADDRESS:MODEL[:SESSIONS:RECORDS]]... "
                      "[--remote ADDRESS:MODEL[:VIA]]... [--modem ANSWER[:SECONDS]] "
                      "[--error-rate PERCENT] [--idle-noise MS] [--delay-reply WHICH:MS[:MEANWHILE]]... "
                      "[--repeat-replies GAPS[:mixed][:old][:glued]] [--turnaround MS] [--batch-line]\n";

int usage()
{
    std::fprintf(stderr, "%s(quorvex-sim --help lists the model codes and what each option does)\n", kUsage);
    return 2;
}

// What an instrument of the model is, in the words of the help.
const char* modelKind(Model model)
{
    switch (model) {
    case Model::None: return "";
    case Model::KP40: return "level sensor (pressure, temperature), old register layout";
    case Model::KORO: return "radio box, old register layout";
    case Model::Pelagix: return "pH/ISE/Redox sensor";
    case Model::MVQ: return "multi-channel temperature logger";
    case Model::KXR: return "data logger";
    case Model::KC40: return "conductivity sensor";
    case Model::ZKXR: return "data logger";
    case Model::Halcyne: return "radio host: give it address 1; remotes sit behind it (--remote)";
    case Model::Orvalle: return "radio remote (as --remote behind a radio host, or wired)";
    case Model::KC44: return "conductivity sensor with pressure, shown as KC40";
    case Model::MVQE: return "multi-channel temperature logger";
    case Model::KP44: return "level sensor (pressure, temperature), shown as KP40";
    }
    return "";
}

// The whole help, on standard output.
int help()
{
    std::printf("%s", kUsage);
    std::printf(
        "\nServes simulated instruments on a pseudo-terminal and prints its path alone on the first line;\n"
        "runs until stopped (Ctrl+C). Without --instrument, --remote or --batch-line it offers the demo's\n"
        "instruments: a Pelagix at 1 (three sessions of 480 records), a KC40 at 3, a KP44 at 5.\n\n"
        "  --instrument ADDRESS:MODEL[:SESSIONS:RECORDS]\n"
        "        an instrument of model code MODEL at Modbus address ADDRESS (1 to 255); a model that\n"
        "        logs can hold SESSIONS closed sessions (up to 60) of RECORDS records each. Repeatable.\n"
        "  --remote ADDRESS:MODEL[:VIA]\n"
        "        an instrument behind the radio host at address 1 (give --instrument 1:8 first): it\n"
        "        answers only after the host has woken it, and the host's route table reaches it\n"
        "        through radio VIA, or directly without VIA. Repeatable.\n"
        "  --modem ANSWER[:SECONDS]\n"
        "        also a telephone modem in front of the same instruments, on a second pseudo-terminal\n"
        "        whose path is printed on the second line; it answers a dial after SECONDS (default 8)\n"
        "        with ANSWER: connect, connect-lower, busy, no-carrier, error or silent (no answer).\n"
        "  --error-rate PERCENT\n"
        "        leaves that share of the replies out, evenly spread (0 to 100): lost replies.\n"
        "  --idle-noise MS\n"
        "        sends three stray bytes every MS milliseconds while no request comes in: line noise.\n"
        "  --delay-reply REGISTER:MS[:SKIP][:MEANWHILE]   or   --delay-reply @N:MS[:MEANWHILE]\n"
        "        holds one reply back by MS milliseconds, as a radio link or a modem may: the reply to\n"
        "        the first read or write that starts at REGISTER (decimal, or hex as 0x0494) after SKIP\n"
        "        such requests, or the reply to the Nth request answered: a late reply. No reply\n"
        "        overtakes it; the requests that come meanwhile get, by MEANWHILE:\n"
        "          queued     their replies, right behind the late one (the default)\n"
        "          alone      no reply while it is held: the late reply comes alone\n"
        "          next-lost  no reply to the next request; later ones follow the late reply\n"
        "        Repeatable.\n"
        "  --repeat-replies GAP[,GAP]...[:mixed][:old][:glued]\n"
        "        sends every reply again, byte for byte, GAP milliseconds after it, as a radio repeater\n"
        "        that passes each frame on twice does: a repeated reply. A GAP is a number of\n"
        "        milliseconds (\"1.5\") or a range (\"0.2-1.5\"), each copy's gap drawn from it; the\n"
        "        requests that follow are served as if the copies were not there. With several GAPs\n"
        "        every reply is sent again once for each; with :mixed once, after a gap from one of\n"
        "        them chosen for each reply. With :old the copy after a reply is of the reply before\n"
        "        it. With :glued the copy goes in front of each reply instead, GAP milliseconds after\n"
        "        the request (before the instrument answers, so that a program may read both at once),\n"
        "        and is of the last reply sent before it; with :glued:old of the one before that.\n"
        "  --turnaround MS\n"
        "        every instrument answers MS milliseconds after a request (default 1): above the\n"
        "        program's time-out, an instrument slower than the time-out.\n"
        "  --batch-line\n"
        "        adds loggers for the batch operations at 3, 5, 7 and 9 (different models, clocks off\n"
        "        the computer's, one flash full, one that never answers).\n"
        "  --help\n"
        "        this text.\n\n"
        "Moving the lead (typed on standard input while it serves, one command a line; each is\n"
        "answered by a line on standard output, such as \"lead at 3: KP44, serial number 0000020003\"):\n"
        "  move ADDRESS MODEL [SERIAL]\n"
        "        the lead moves to another instrument: one of model code MODEL (serial number SERIAL,\n"
        "        default 20000 + ADDRESS) answers at ADDRESS from the next request on, while the\n"
        "        pseudo-terminal stays open, as when a technician leaves the adapter in and moves the\n"
        "        RS-485 lead. The instrument that answered there is kept aside as it was.\n"
        "  back ADDRESS\n"
        "        the lead moves back: the instrument kept aside at ADDRESS answers there again (and the\n"
        "        other is kept aside, so another \"back\" swaps them once more).\n"
        "  off ADDRESS\n"
        "        the lead is taken off on its way: nothing answers at ADDRESS until \"move\" or\n"
        "        \"back\" (the instrument that answered there is kept aside).\n\n"
        "Model codes:\n");
    for (int code = Models::Code(Models::First); code <= Models::Code(Models::Last); ++code) {
        const Model model = *Models::Of(code);
        std::printf("  %2d  %-8s %s\n", code, Models::Name(code), modelKind(model));
    }
    std::printf(
        "\nExamples:\n"
        "  quorvex-sim --instrument 3:5                  a KXR data logger at address 3\n"
        "  quorvex-sim --instrument 1:8 --remote 5:12    a radio host with a KP44 behind it\n"
        "  quorvex-sim --instrument 2:3:2:100 --error-rate 30   a Pelagix with two sessions, 30 %% of\n"
        "                                                replies lost\n"
        "  quorvex-sim --instrument 4:12:1:20000 --delay-reply 0x0494:3000\n"
        "                                                a KP44 with a session of 20000 records; the\n"
        "                                                reply to the first read from register 0x0494\n"
        "                                                (part-way through its upload) comes 3 s late\n"
        "  quorvex-sim --instrument 4:12:1:2000 --repeat-replies 0.2-1.5,5-50\n"
        "                                                a KP44 behind a repeater that passes every\n"
        "                                                reply on twice more, soon and later\n"
        "  quorvex-sim --instrument 4:12:1:5000 --repeat-replies 0.05-0.3:glued:old\n"
        "                                                a KP44 behind a repeater that slips a copy of\n"
        "                                                the reply before last in front of each reply\n"
        "  quorvex-sim --instrument 4:12:1:2000 --turnaround 160\n"
        "                                                a KP44 that answers 160 ms after each request,\n"
        "                                                later than the program's default time-out\n"
        "  quorvex-sim --instrument 3:6   then type   move 3 12   a KC40 at 3; after the command a\n"
        "                                                KP44 (serial number 0000020003) answers there\n");
    return 0;
}

// The command line apart from the instruments, which go onto the bus as they come.
struct Options {
    QStringList remotes;
    QString modemArg;
    double errorRate = 0;
    int idleNoiseMs = 0;
    std::vector<sim::ReplyDelay> delays;
    std::optional<sim::ReplyRepeat> repeat;
    int turnaroundMs = -1;
    bool batchLine = false;
    bool any = false;  // an instrument, a remote or the batch line was asked for
};

// One --instrument ADDRESS:MODEL[:SESSIONS:RECORDS] onto the bus; false (its message printed)
// when it is bad.
bool addInstrument(sim::Bus& bus, const QString& given)
{
    const QStringList parts = given.split(QLatin1Char(':'));
    bool okAddress = false;
    bool okModel = false;
    const int address = parts.value(0).toInt(&okAddress);
    const int model = parts.value(1).toInt(&okModel);
    bool okSessions = true;
    bool okRecords = true;
    const int sessions = parts.size() == 4 ? parts.value(2).toInt(&okSessions) : 0;
    const int records = parts.size() == 4 ? parts.value(3).toInt(&okRecords) : 0;
    if ((parts.size() != 2 && parts.size() != 4) || !okAddress || !okModel || !okSessions || !okRecords ||
        address < 1 || address > 255 || model < 0 || model > 65535 || sessions < 0 || sessions > 60 ||
        records < 0 || records > 1000000) {
        std::fprintf(stderr, "quorvex-sim: bad instrument '%s'\n", qPrintable(given));
        return false;
    }
    if (Models::Is(model, Model::Halcyne))
        bus.add(std::make_unique<sim::RadioHost>(bus, address, model));  // wakes remotes too
    else
        bus.add(sim::makeServedInstrument(bus, address, model));
    if (sessions > 0) {
        auto* logger = dynamic_cast<sim::LoggingInstrument*>(bus.find(address));
        if (!logger) {
            std::fprintf(stderr, "quorvex-sim: model %d keeps no sessions\n", model);
            return false;
        }
        sim::logPastSessions(*logger, sessions, records, steadyNowMs(), QDateTime::currentDateTime());
    }
    return true;
}

// Reads the arguments in order; false at the first bad one.
bool readArguments(const QStringList& args, sim::Bus& bus, Options& options)
{
    for (int i = 1; i < args.size(); ++i) {
        QString given;
        if (args[i] == QLatin1String("--batch-line")) {
            options.batchLine = true;
            continue;
        }
        if (args[i] == QLatin1String("--modem") && i + 1 < args.size()) {
            options.modemArg = args[++i];
            continue;
        }
        if (args[i].startsWith(QLatin1String("--modem="))) {
            options.modemArg = args[i].mid(8);
            continue;
        }
        if (args[i] == QLatin1String("--turnaround") && i + 1 < args.size()) {
            bool ok = false;
            options.turnaroundMs = args[++i].toInt(&ok);
            if (!ok || options.turnaroundMs < 0 || options.turnaroundMs > 600000)
                return false;
            continue;
        }
        if ((args[i] == QLatin1String("--error-rate") || args[i] == QLatin1String("--idle-noise")) &&
            i + 1 < args.size()) {
            bool ok = false;
            const double value = args[i + 1].toDouble(&ok);
            if (!ok || value < 0 || (args[i] == QLatin1String("--error-rate") && value > 100))
                return false;
            if (args[i] == QLatin1String("--error-rate"))
                options.errorRate = value;
            else
                options.idleNoiseMs = static_cast<int>(value);
            ++i;
            continue;
        }
        if (args[i] == QLatin1String("--delay-reply") && i + 1 < args.size()) {
            const auto delay = sim::ParseReplyDelay(args[++i]);
            if (!delay) {
                std::fprintf(stderr, "quorvex-sim: bad reply delay '%s'\n", qPrintable(args[i]));
                return false;
            }
            options.delays.push_back(*delay);
            continue;
        }
        if (args[i] == QLatin1String("--repeat-replies") && i + 1 < args.size()) {
            options.repeat = sim::ParseReplyRepeat(args[++i]);
            if (!options.repeat) {
                std::fprintf(stderr, "quorvex-sim: bad reply repeat '%s'\n", qPrintable(args[i]));
                return false;
            }
            continue;
        }
        if (args[i] == QLatin1String("--remote") && i + 1 < args.size()) {
            options.remotes << args[++i];
            continue;
        }
        if (args[i].startsWith(QLatin1String("--remote="))) {
            options.remotes << args[i].mid(9);
            continue;
        }
        if (args[i] == QLatin1String("--instrument") && i + 1 < args.size())
            given = args[++i];
        else if (args[i].startsWith(QLatin1String("--instrument=")))
            given = args[i].mid(13);
        else
            return false;
        if (!addInstrument(bus, given))
            return false;
        options.any = true;
    }
    return true;
}

// One --remote ADDRESS:MODEL[:VIA] behind the radio host at address 1; false (its message
// printed) when it is bad or has no host.
bool addRemote(sim::Bus& bus, const QString& given)
{
    auto* host = dynamic_cast<sim::RadioHost*>(bus.find(1));
    const QStringList parts = given.split(QLatin1Char(':'));
    bool okAddress = false;
    bool okModel = false;
    bool okVia = true;
    const int address = parts.value(0).toInt(&okAddress);
    const int model = parts.value(1).toInt(&okModel);
    const int via = parts.size() == 3 ? parts.value(2).toInt(&okVia) : 0;
    if (!host) {
        std::fprintf(stderr, "quorvex-sim: a remote needs the radio host at address 1 (--instrument 1:8)\n");
        return false;
    }
    if ((parts.size() != 2 && parts.size() != 3) || !okAddress || !okModel || !okVia || address < 2 ||
        address > 255 || model < 0 || model > 65535 || via < 0 || via > 255 || bus.find(address)) {
        std::fprintf(stderr, "quorvex-sim: bad remote '%s'\n", qPrintable(given));
        return false;
    }
    host->addRemote(sim::makeInstrument(address, model));
    if (!host->appendRoute({address, via > 0 ? via : address})) {
        std::fprintf(stderr, "quorvex-sim: the route table is full\n");
        return false;
    }
    return true;
}

// The batch line or the demo's instruments when asked for or when nothing else was, then every
// instrument's clock and readings set going.
void startInstruments(sim::Bus& bus, const Options& options)
{
    std::vector<sim::LoggingInstrument*> line;
    if (options.batchLine)
        line = sim::addBatchLine(bus, QDateTime::currentDateTime());
    if (!options.any && !options.batchLine)
        sim::addDemoInstruments(bus, steadyNowMs(), QDateTime::currentDateTime());
    liven(bus);
    for (sim::LoggingInstrument* logger : line)
        sim::makeLively(*logger, steadyNowMs(), QDateTime::currentDateTime().addSecs(sim::batchLineClockOffset(logger->address())),
                        static_cast<std::uint32_t>(logger->address()));
    // Every logger on the line logs the sessions the program starts as time goes by.
    sim::logOnClocks(bus);
}

// Readies an instrument the lead is moved to as the others were at the start.
void readyMovedIn(sim::ModelInstrument& instrument)
{
    sim::makeLively(instrument, steadyNowMs(), QDateTime::currentDateTime(), static_cast<std::uint32_t>(instrument.address()));
    if (auto* logger = dynamic_cast<sim::LoggingInstrument*>(&instrument))
        logger->logOnClock = true;
}

// Takes the commands that move the lead from standard input, each answered by a line on standard
// output, until stopped; an input that ends (none given) leaves the bus serving as it is.
void takeCommands(sim::Bus& bus)
{
    std::string pending;
    bool open = true;
    while (!gStop) {
        if (!open) {
            ::usleep(100 * 1000);
            continue;
        }
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (::poll(&in, 1, 100) <= 0)
            continue;
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            open = false;
            continue;
        }
        pending.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const QString line = QString::fromLocal8Bit(pending.substr(0, end)).trimmed();
            pending.erase(0, end + 1);
            if (line.isEmpty())
                continue;
            std::printf("%s\n", qPrintable(sim::LeadCommand(bus, line, readyMovedIn)));
            std::fflush(stdout);
        }
    }
}

// Opens the pseudo-terminals (the modem's too), prints their paths and serves until stopped.
int serve(sim::Bus& bus, sim::Modem* modem, int idleNoiseMs)
{
    sim::PtyServer server(bus);
    server.setIdleNoise(idleNoiseMs, QByteArray("\x55\xAA\x55", 3));
    QString error;
    if (!server.open(&error)) {
        std::fprintf(stderr, "quorvex-sim: cannot open a pseudo-terminal: %s\n", qPrintable(error));
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Started in the background of a terminal, the commands' input is not ours: a read fails
    // (and ends the commands) instead of stopping the whole simulator.
    std::signal(SIGTTIN, SIG_IGN);
    std::unique_ptr<sim::ModemPty> modemPty;
    if (modem) {
        modemPty = std::make_unique<sim::ModemPty>(*modem);
        if (!modemPty->open(&error)) {
            std::fprintf(stderr, "quorvex-sim: cannot open a pseudo-terminal: %s\n", qPrintable(error));
            return 1;
        }
        modemPty->startThread();
    }
    std::printf("%s\n", qPrintable(server.path()));
    if (modemPty)
        std::printf("%s\n", qPrintable(modemPty->path()));
    std::fflush(stdout);
    server.startThread();
    takeCommands(bus);
    server.stopThread();
    return 0;
}
}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h")))
        return help();
    sim::Bus bus;
    Options options;
    if (!readArguments(args, bus, options))
        return usage();
    for (const QString& given : options.remotes) {
        if (!addRemote(bus, given))
            return usage();
        options.any = true;
    }
    startInstruments(bus, options);

    std::unique_ptr<sim::Modem> modem;
    if (!options.modemArg.isEmpty()) {
        const auto script = sim::ParseModemScript(options.modemArg);
        if (!script) {
            std::fprintf(stderr, "quorvex-sim: bad modem '%s'\n", qPrintable(options.modemArg));
            return usage();
        }
        modem = std::make_unique<sim::Modem>(bus, *script);
    }
    sim::setErrorRate(bus, options.errorRate);
    if (options.turnaroundMs >= 0)
        bus.setTurnaroundUs(qint64(options.turnaroundMs) * 1000);
    for (const sim::ReplyDelay& delay : options.delays)
        sim::delayOneReply(bus, delay);
    // Last: a copy is of the reply as it finally goes out.
    if (options.repeat)
        sim::repeatReplies(bus, *options.repeat);
    return serve(bus, modem.get(), options.idleNoiseMs);
}
