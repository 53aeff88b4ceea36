#include "sensorwindow/BusScan.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Modbus.h"
#include "link/UtilsHelpers.h"
#include "link/UtilsLog.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "platform/ProgressPace.h"
#include "sensor/CSensor.h"
#include "sensor/DataFileSize.h"
#include "sensor/RegisterMap.h"
#include "sensorwindow/SensorTree.h"

#include <algorithm>
#include <exception>

namespace {
constexpr int kUnknownModelImage = Models::UnknownCode;

bool validAddress(int a) { return a >= 0 && a <= 255; }
}  // namespace

BusScan::BusScan(CSensor& sensor, SensorTree& tree, ScanView& view) : sensor_(&sensor), tree_(tree), view_(view) {}

std::uint32_t BusScan::NodeColor(const CSensor& sensor, StatusCode ReadStatus)
{
    return !sensor.Initialized() || ReadStatus != stsOK || !sensor.PartsPassedOver().isEmpty() ? Colors::RGB(255, 0, 0)
                                                                                                : Colors::WindowText;
}

qint32 BusScan::NodeModel(const CSensor& sensor, qint32 Identified)
{
    return Models::Is(sensor.SensorCode(), Model::None) ? Identified : sensor.SensorCode();
}

QString BusScan::NodeText(const CSensor& sensor, StatusCode ReadStatus, qint32 Identified)
{
    using Part = CSensor::ReadPart;
    const QString type = QString::fromLatin1(Models::ShownName(NodeModel(sensor, Identified) & 0xFF));
    // Without the configuration, neither the name nor whether it is initialised is known.
    if (!sensor.WasRead(Part::Configuration))
        return type + QStringLiteral(": (not read)");
    QString text = type + QStringLiteral(": ") + sensor.DescriptionShown();
    if (sensor.FoundUninitialized())
        text += QStringLiteral("-Uninitialized");
    // A read that stopped, or went on past a part it could not read.
    if (ReadStatus != stsOK || !sensor.PartsPassedOver().isEmpty())
        text += QStringLiteral(" (not read in full)");
    return text;
}

QString BusScan::NotReadLine(const CSensor& sensor, StatusCode ReadStatus, qint32 Identified)
{
    QString what;
    QStringList passed = sensor.PartsPassedOver();
    if (ReadStatus != stsOK)
        what = STS::StatusText(ReadStatus).trimmed();
    else if (!sensor.WasRead(CSensor::ReadPart::Name))
        passed.prepend(QStringLiteral("its name"));
    if (what.isEmpty() && passed.isEmpty())
        return {};
    if (what.isEmpty())
        what = passed.size() == 1 ? passed.front() + (passed.front().endsWith(QLatin1Char('s')) ? QStringLiteral(" were not read")
                                                                                                : QStringLiteral(" was not read"))
                                  : passed.mid(0, passed.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
                                        passed.back() + QStringLiteral(" were not read");
    return QString::fromLatin1(Models::ShownName(NodeModel(sensor, Identified) & 0xFF)) + QStringLiteral(" at address ") +
           QString::number(sensor.ModbusAddress()) + QStringLiteral(": ") + what;
}

QString BusScan::NotReadHead()
{
    return QStringLiteral("Found, but not read in full; the tree shows what was not read, and selecting the sensor "
                          "reads it again:");
}

QString BusScan::ImageKey(qint32 code)
{
    return QStringLiteral("SC") + QString::number(code >= 0 && code <= kUnknownModelImage ? code : kUnknownModelImage);
}

struct BusScan::Walk {
    int startAt = 0;
    int endAt = 0;
    std::optional<int> after;  // where the next new node goes (see AddSensorNode)
    bool bracketOpen = false;
    qint64 started = 0;
    bool mapped = false;       // the walk keeps to the route table's addresses
    QString missing;           // ",a,b": mapped addresses that did not answer
    QStringList notRead;       // the instruments found whose nodes show them as not read
    int progress = 0;
    int losses = 0;            // the line's losses before the walk: a loss under it ends it
    bool skipped = false;      // the address just walked was not asked (no progress step)
    platform::ProgressPace pace;  // the address and the bar as the walk goes
    bool showing = false;      // the address just walked is shown
};

StatusCode BusScan::FindSensors(int StartAt, int EndAt)
{
    platform::Clock& clock = platform::clock();
    hooks::MainWindow& main = hooks::mainWindow();
    Walk walk;
    try {
        start(walk, StartAt, EndAt);
        // A line lost under the walk ends it (the user was told why), and so does a port closed
        // under it (the main window closed): no address can answer any more.
        platform::SerialLine& line = platform::serial();
        for (int a = walk.startAt; a <= walk.endAt && Modbus::LineLosses() == walk.losses && line.isOpen(); ++a) {
            if (!probe(walk, a))
                break;
            if (walk.skipped)
                continue;
            ++walk.progress;
            if (walk.showing)
                view_.ProgressValue(walk.progress);
            clock.processEvents();
        }
        return finish(walk);
    } catch (const std::exception&) {
        if (walk.bracketOpen)
            Modbus::EndModbusOp();
        view_.ProgressEnd();
        main.StatusBar(QString(), QString());
        view_.StatisticsScanned();
        return stsUnknownError;
    }
}

void BusScan::start(Walk& walk, int StartAt, int EndAt)
{
    hooks::MainWindow& main = hooks::mainWindow();
    if (EndAt > 255)
        EndAt = gComm.giMaxAddress;
    if (ScanCount != 0) {
        StartAt = gComm.giMinAddress;
    } else if (StartAt < 1) {
        StartAt = gComm.giMinAddress;
        tree_.clear();
        gAddress.glSensorCodes.fill(Models::Code(Model::None));
        ScanHits.fill(0);
    } else {
        // A partial scan inserts its instruments after the nearest lower one in the tree.
        walk.after = -1;
        for (int a = std::min(StartAt - 1, 255); a >= 1; --a) {
            if (gAddress.glSensorCodes[static_cast<std::size_t>(a)] == Models::Code(Model::None))
                continue;
            const int position = tree_.rootIndex(SensorTree::SensorKey(a));
            if (position >= 0) {
                walk.after = position;
                break;
            }
        }
    }
    walk.startAt = StartAt;
    walk.endAt = EndAt;

    Utils::LogToWindow(Colors::LogBlue, QStringLiteral("[FindSensors ") + QString::number(StartAt) +
                                            QStringLiteral(" - ") + QString::number(EndAt) + QStringLiteral(" ]"));
    view_.DisableConfigMenu();
    view_.ProgressStart(EndAt - StartAt + 1);
    main.StatusBar(QStringLiteral("Performing Sensor Discovery"), QString());
    Modbus::BeginModbusOp(QStringLiteral("Find Sensors"));
    walk.bracketOpen = true;

    // A walk from the bottom, or any walk without radio wake-up, forgets the radio host; a walk
    // from the bottom also forgets which instruments were reached through it.
    if (StartAt <= 1 || !gComm.gbRFWakeEnable)
        gRadioState.gbRadioWakeOnFailure = false;
    if (StartAt <= 1)
        gAddress.glRadioReach.fill(0);

    walk.started = platform::clock().ms();
    walk.losses = Modbus::LineLosses();
    MappedAddress[Radio::HostAddress] = true;
    walk.mapped = gComm.gbMappedScan;
}

bool BusScan::probe(Walk& walk, int a)
{
    platform::Desktop& desktop = platform::desktop();
    hooks::MainWindow& main = hooks::mainWindow();
    if (desktop.ctrlDown() && desktop.altDown()) {
        desktop.setPointer(platform::Pointer::Default);
        if (platform::prompts().askYesNo(QStringLiteral("Abort Scan?"), platform::appTitle()))
            return false;
        desktop.setPointer(platform::Pointer::Hourglass);
    }
    walk.skipped = true;
    if (!validAddress(a))
        return true;  // no instrument can answer outside 0 to 255
    const auto ua = static_cast<std::size_t>(a);
    if (!MappedAddress[ua] && gRadioState.gbRadioWakeOnFailure && walk.mapped)
        return true;
    walk.skipped = false;

    main.LED(1, 0, Colors::ButtonFace);
    walk.showing = walk.pace.due(a == walk.endAt);
    if (walk.showing)
        main.StatusBar(QStringLiteral("-"), QStringLiteral("Modbus Addr: ") + QString::number(a) + QLatin1Char(' '));

    const StatusCode status = sensor_->QuerySensorID(a);
    qint32 code = Models::Code(Model::None);
    if (status == stsOK)
        code = sensor_->SensorCode();
    else if (status == stsUserAbort)
        return false;
    else if (MappedAddress[ua] && a > Radio::HostAddress)
        walk.missing += QLatin1Char(',') + QString::number(a);
    const qint32 before = gAddress.glSensorCodes[ua];
    gAddress.glSensorCodes[ua] = code;

    if (!Models::Is(code, Model::None) && !add(walk, a, code)) {
        // Stopped while the instrument found was read: the walk ends there, as when stopped
        // while it was identified, and the address keeps its entry.
        gAddress.glSensorCodes[ua] = before;
        return false;
    }
    return true;
}

bool BusScan::add(Walk& walk, int a, qint32 code)
{
    const StatusCode r = sensor_->QueryScan(a, code);
    if (r == stsUserAbort)
        return false;
    // The sessions before the node: a list that did not come marks it, and the end message
    // names it, as any other part not read. The session nodes follow the node.
    sensor_->QuerySessions();
    AddSensorNode(walk.after, r, code);
    if (sensor_->SessionsKnown())
        SessionNodes::Rebuild(tree_, a, sensor_->Sessions(), sensor_->status(),
                              [this](int i) { return sensor_->RecordsInSession(i); });
    if (const QString line = NotReadLine(*sensor_, r, code); !line.isEmpty())
        walk.notRead << line;
    if (Models::RadioOf(sensor_->SensorCode()) != Models::RadioRole::Host || a != Radio::HostAddress)
        return true;
    gRadioState.gbRadioWakeOnFailure = true;
    if (!gComm.gbMappedScan)
        return true;
    walk.mapped = RadioMap::UploadMap(Routes);
    if (walk.mapped) {
        MappedAddress.fill(false);
        for (const int listed : RadioMap::ListedAddresses(Routes)) {
            MappedAddress[static_cast<std::size_t>(listed)] = true;
            if (listed > Radio::HostAddress && listed <= 255)
                gAddress.glRadioReach[static_cast<std::size_t>(listed)] |= RadioReach::Routed;
        }
    }
    return true;
}

StatusCode BusScan::finish(Walk& walk)
{
    hooks::MainWindow& main = hooks::mainWindow();
    Modbus::EndModbusOp();
    walk.bracketOpen = false;
    main.StatusBar(QStringLiteral("-"), QString());
    Utils::LogToWindow(Colors::LogDarkGreen,
                       QStringLiteral("FindSensors took ") + QString::number(platform::clock().ms() - walk.started));
    if (gRadioState.gbRadioWakeOnFailure && walk.mapped && !walk.missing.isEmpty())
        platform::prompts().warning(QStringLiteral("Missing sensors/radios at address(es) ") + walk.missing.mid(1) +
                                        QLatin1Char('.'),
                                    platform::appTitle());
    gTicks.glRadioTimeout = Utils::LeadingNumber(AppSettings::GetText(QStringLiteral("Modbus"), QStringLiteral("RadioTimeout"),
                                                               QString::number(LinkDefaults::RadioTimeout)));
    sensor_->Clear(false);
    StatusCode result = stsOK;
    if (tree_.empty()) {
        result = stsUnknownError;
        if (view_.WindowLoaded() && Modbus::LineLosses() == walk.losses)
            STS::ShowStatusError(QStringLiteral("Sensor Discovery"), stsNoSensorsFound);
    } else if (view_.WindowLoaded() && Modbus::LineLosses() == walk.losses) {
        // Others were found: one message says which of them could not be read (a repeated scan,
        // which counts answers, leaves it to the nodes), and that an instrument that answered
        // only after its time-out is missing from the tree, with where the time-out is raised,
        // or it is never seen; when its reply comes only after the walk, it is told when it comes.
        const auto missing = [](int address) {
            return address >= 1 && address <= 255 &&
                   gAddress.glSensorCodes[static_cast<std::size_t>(address)] == Models::Code(Model::None);
        };
        QStringList message;
        if (ScanCount == 0 && !walk.notRead.isEmpty())
            message << NotReadHead() + QStringLiteral("\r\n") + walk.notRead.join(QStringLiteral("\r\n"));
        const std::vector<int> late = Modbus::LateReplyAddresses();
        const auto named = std::find_if(late.begin(), late.end(), missing);
        if (named != late.end())
            message << Modbus::LateReplyAdvice(*named);
        if (!message.isEmpty())
            platform::prompts().message(message.join(QStringLiteral("\r\n\r\n")), platform::Icon::Warning,
                                        platform::Buttons::OK, platform::appTitle() + QStringLiteral(" - Sensor Discovery"),
                                        platform::Answer::OK);
        if (named == late.end())
            Modbus::TellLateReplyLater(QStringLiteral("Sensor Discovery"), missing);
    }
    view_.ProgressEnd();
    main.StatusBar(QString(), QString());
    view_.StatisticsScanned();
    return result;
}

void BusScan::ForgetRange(int First, int Last)
{
    for (int a = std::max(First, 0); a <= std::min(Last, 255); ++a) {
        const auto ua = static_cast<std::size_t>(a);
        if (gAddress.glSensorCodes[ua] != Models::Code(Model::None)) {
            tree_.remove(SensorTree::SensorKey(a));
            gAddress.glSensorCodes[ua] = Models::Code(Model::None);
        }
    }
}

QString BusScan::AddSensorNode(std::optional<int>& After, StatusCode ReadStatus, qint32 Identified)
{
    const int address = sensor_->ModbusAddress();
    const QString key = SensorTree::SensorKey(address);
    const QString text = NodeText(*sensor_, ReadStatus, Identified);
    const QString image = ImageKey(NodeModel(*sensor_, Identified));

    if (ScanCount != 0) {
        // A repeated scan counts the hit; a node found for the first time joins at the end.
        qint16 hits = 0;
        if (validAddress(address))
            hits = ++ScanHits[static_cast<std::size_t>(address)];
        if (!tree_.find(key))
            tree_.insertRoot(-1, SensorTreeNode{key, text, image, {}, Colors::WindowText, false, {}});
        else
            tree_.update(key, [&](SensorTreeNode& node) {
                node.text = text + QStringLiteral(" (") + QString::number(hits) + QLatin1Char('/') +
                            QString::number(ScanCount) + QLatin1Char(')');
            });
    } else if (tree_.find(key)) {
        // Scanned again without being removed first: the node is brought up to date in place,
        // and the instruments found after it follow it.
        tree_.update(key, [&](SensorTreeNode& node) {
            node.text = text;
            node.image = image;
        });
        if (After)
            After = tree_.rootIndex(key);
    } else {
        SensorTreeNode node{key, text, image, {}, Colors::WindowText, false, {}};
        if (!After)
            tree_.insertRoot(-1, std::move(node));
        else
            After = tree_.insertRoot(*After + 1, std::move(node));
    }

    const std::uint32_t color = NodeColor(*sensor_, ReadStatus);
    const std::optional<quint32> serial =
        ReadStatus == stsOK ? std::optional<quint32>(static_cast<quint32>(sensor_->SerialNo())) : std::nullopt;
    const bool whole = ReadStatus == stsOK;
    tree_.update(key, [&](SensorTreeNode& node) {
        node.tag = QString::number(address);
        node.color = color;
        node.serial = serial;
        node.fileHeadBytes = whole ? DataFileSize::RecordsStart(*sensor_) : 0;
        node.recordBytes = whole ? DataFileSize::RecordBytes(*sensor_) : 0;
        node.sessionsUnread = !sensor_->SessionsKnown();
    });
    // Without its list, the session nodes it had are not known to be its sessions.
    if (!sensor_->SessionsKnown())
        tree_.removeChildren(key);
    return key;
}

namespace SessionNodes {

QString StateName(qint32 state)
{
    switch (state) {
    case SessionState::Idle: return QStringLiteral("Complete");
    case SessionState::Pending: return QStringLiteral("Pending");
    case SessionState::Paused: return QStringLiteral("Paused");
    case SessionState::Active: return QStringLiteral("Active");
    default: return QStringLiteral("Unknown");
    }
}

QString Tag(qint32 state, qint32 records)
{
    return QLatin1Char(' ') + StateName(state) + QStringLiteral(" - ") + QString::number(records) +
           QStringLiteral(" Records ");
}

bool Rebuild(SensorTree& tree, int address, const QStringList& sessions, qint32 state,
             const std::function<qint32(int)>& recordsInSession)
{
    const QString key = SensorTree::SensorKey(address);
    const SensorTreeNode* node = tree.find(key);
    if (!node)
        return false;
    const int count = static_cast<int>(sessions.size());
    bool emptied = false;
    if (count != static_cast<int>(node->children.size())) {
        tree.removeChildren(key);
        emptied = count == 0;
    }
    node = tree.find(key);
    if (node && static_cast<int>(node->children.size()) < count) {
        for (int i = 1; i <= count; ++i) {
            tree.addChild(key, SensorTreeNode{SensorTree::SessionKey(i, address), sessions.at(i - 1), QStringLiteral("@0"),
                                              Tag(0, recordsInSession(i)), Colors::WindowText, false, {}});
        }
        MarkLast(tree, address, state, recordsInSession(count));
    }
    return emptied;
}

void MarkLast(SensorTree& tree, int address, qint32 state, qint32 records)
{
    const SensorTreeNode* node = tree.find(SensorTree::SensorKey(address));
    if (!node || node->children.empty())
        return;
    tree.update(node->children.back().key, [&](SensorTreeNode& last) {
        last.image = QLatin1Char('@') + QString::number(state);
        last.tag = Tag(state, records);
    });
}

}  // namespace SessionNodes
