// The include rules of the source tree, read from the #include lines under src/ and tools/:
// - the floors: platform includes only itself, link only platform, sensor only those two, the
//   shell only those three; a subsystem (every other folder but app) includes the floors, itself
//   and, sideways, only what the table below allows;
// - a file of quorvex_core (no frm*, Main*, ui/ or platform/widgets/ in its path) includes no file
//   of quorvex_ui, which links the widgets;
// - the main window (shell/Main*.h) is known only to the shell and app: every other window goes
//   through the shell's services;
// - a subsystem's windows (frm*.h) are included only in their own folder and in app; the others
//   reach them through the services. A floor's windows likewise, but for the few that other
//   folders reach by name (the settings dialogs' base, the password box, the log and statistics);
// - a tool (the simulator, the sample firmware) is test equipment: it may use the platform's
//   seams and the shared tables of the instruments' registers and codes, nothing of the program's
//   logic;
// - every allowance is used: one that no include needs any more fails, so it is removed.

#include "TestPaths.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
    // The including file, relative to src/ ("sessions/frmSession.cpp"), or to the checkout for a
    // tool ("tools/sim/Simulator.cpp"; src/ has no folder named tools).
    std::string file;
    int line;            // its line number
    std::string target;  // the quoted name ("shell/Services.h")
};

std::string folderOf(const std::string& path)
{
    const auto slash = path.find('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string baseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The same split as src/CMakeLists.txt: these files make up quorvex_ui.
bool isUiFile(const std::string& path)
{
    static const std::regex ui(R"((^|/)(frm[^/]*|Main[^/]*|platform/widgets/[^/]*|ui/[^/]*)\.(cpp|h)$)");
    return std::regex_search(path, ui);
}

bool isWindowHeader(const std::string& path)
{
    const std::string name = baseName(path);
    return name.rfind("frm", 0) == 0 && name.size() > 2 && name.substr(name.size() - 2) == ".h";
}

// The quoted includes naming a folder in the files under Root, each file named relative to Base.
void scanIncludes(const fs::path& root, const fs::path& base, std::vector<Include>& found)
{
    static const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        const std::string file = entry.path().lexically_relative(base).generic_string();
        std::ifstream in(entry.path());
        std::string text;
        int line = 0;
        std::smatch match;
        while (std::getline(in, text)) {
            ++line;
            if (std::regex_search(text, match, quoted) && match[1].str().find('/') != std::string::npos)
                found.push_back({file, line, match[1].str()});
        }
    }
}

std::vector<Include> includesInTheTree()
{
    const fs::path checkout = fs::path(testpaths::SourceDir().toStdString());
    std::vector<Include> found;
    scanIncludes(checkout / "src", checkout / "src", found);
    scanIncludes(checkout / "tools", checkout, found);
    return found;
}

std::string where(const Include& include) { return include.file + ":" + std::to_string(include.line) + " includes " + include.target; }

const std::vector<std::string> kFloors = {"platform", "link", "sensor", "shell"};

// The sideways arrows between subsystems: the session windows find the instruments in the
// Sensor window's tree and show them with its pictures, and the upload names its export copy as
// the data files' export does.
const std::map<std::string, std::set<std::string>> kSideways = {
    {"sessions", {"sensorwindow/SensorTree.h", "sensorwindow/ui/ModelPictures.h", "datafiles/ExportPaths.h"}},
};

// The floors' windows that folders other than their own reach, and from where: the settings
// dialogs' base under every settings and radio dialog, the password box before a calibration
// override, the communication log that a scan shows and the statistics a scan refreshes, and the
// windows the main window's menus open.
const std::map<std::string, std::set<std::string>> kFloorWindows = {
    {"shell/frmSettingsDialog.h", {"settings", "radio"}},
    {"shell/frmPassword.h", {"calibration"}},
    {"link/frmLog.h", {"sensorwindow", "shell"}},
    {"link/frmStatistics.h", {"sensorwindow", "shell"}},
    {"sensor/frmUnits.h", {"shell"}},
};

// What the tools share with the program besides the platform's seams: the function codes, the
// radio host's address, the register map and the codes of models and channel types. Each is a
// table of constants that the instruments define, free of the program's logic.
const std::set<std::string> kToolShares = {
    "link/FunctionCodes.h", "link/RadioHost.h", "sensor/RegisterMap.h", "sensor/ChannelTypes.h", "sensor/DomainCodes.h",
};

bool toolAllowed(const Include& include)
{
    const std::string to = folderOf(include.target);
    return (to == "platform" && !isUiFile(include.target)) || kToolShares.count(include.target) > 0;
}

bool allowed(const Include& include)
{
    const std::string from = folderOf(include.file);
    const std::string to = folderOf(include.target);
    if (from == "tools")
        return toolAllowed(include);
    if (from == "app" || from == to)
        return true;
    const auto floorOf = [](const std::string& folder) {
        for (std::size_t i = 0; i < kFloors.size(); ++i)
            if (kFloors[i] == folder)
                return static_cast<int>(i);
        return static_cast<int>(kFloors.size());  // a subsystem: above every floor
    };
    if (floorOf(to) < floorOf(from))
        return true;
    const auto sideways = kSideways.find(from);
    return sideways != kSideways.end() && sideways->second.count(include.target) > 0;
}

// Every rule the include breaks, as one line each; none for an include that keeps them all.
std::vector<std::string> rulesBroken(const Include& include)
{
    const std::string from = folderOf(include.file);
    const std::string to = folderOf(include.target);
    std::vector<std::string> broken;
    if (from == "tools" && !allowed(include))
        broken.push_back("a tool reaches the program: " + where(include));
    else if (!allowed(include))
        broken.push_back("upward or sideways: " + where(include));
    if (from != "app" && !isUiFile(include.file) && isUiFile(include.target))
        broken.push_back("core reaches the ui library: " + where(include));
    if (to == "shell" && baseName(include.target).rfind("Main", 0) == 0 && from != "shell" && from != "app")
        broken.push_back("the main window outside the shell: " + where(include));
    const bool subsystem = std::find(kFloors.begin(), kFloors.end(), to) == kFloors.end();
    if (subsystem && isWindowHeader(include.target) && from != to && from != "app")
        broken.push_back("another subsystem's window: " + where(include));
    if (!subsystem && isWindowHeader(include.target) && from != to && from != "app") {
        const auto reached = kFloorWindows.find(include.target);
        if (reached == kFloorWindows.end() || reached->second.count(from) == 0)
            broken.push_back("a floor's window outside its folder: " + where(include));
    }
    return broken;
}

// The allowances above that no include uses, one line each.
std::vector<std::string> unusedAllowances(const std::vector<Include>& includes)
{
    std::set<std::pair<std::string, std::string>> used;  // (including folder, target)
    for (const Include& include : includes)
        used.insert({folderOf(include.file), include.target});
    std::vector<std::string> unused;
    for (const auto& [from, targets] : kSideways)
        for (const std::string& target : targets)
            if (!used.count({from, target}))
                unused.push_back("unused sideways allowance: " + from + " -> " + target);
    for (const auto& [target, folders] : kFloorWindows)
        for (const std::string& from : folders)
            if (!used.count({from, target}))
                unused.push_back("unused floor-window allowance: " + from + " -> " + target);
    for (const std::string& target : kToolShares)
        if (!used.count({"tools", target}))
            unused.push_back("unused tool allowance: tools -> " + target);
    return unused;
}

}  // namespace

TEST(IncludeRules, TheSourceTreeKeepsItsWalls)
{
    const std::vector<Include> includes = includesInTheTree();
    // The scan reads the tree itself: an empty result would pass every rule.
    ASSERT_GT(includes.size(), 100u);
    ASSERT_TRUE(std::any_of(includes.begin(), includes.end(),
                            [](const Include& include) { return folderOf(include.file) == "tools"; }));
    std::string report;
    for (const Include& include : includes)
        for (const std::string& line : rulesBroken(include))
            report += line + "\n";
    for (const std::string& line : unusedAllowances(includes))
        report += line + "\n";
    EXPECT_TRUE(report.empty()) << report;
}

TEST(IncludeRules, EachRuleRefusesTheArrowItIsFor)
{
    // Arrows the tree once held or must never hold, each refused by the rule named; and arrows the
    // house relies on, refused by none.
    const struct {
        Include include;
        const char* rule;  // the rule that refuses it; nullptr: none does
    } cases[] = {
        {{"link/Modbus.cpp", 1, "sensor/CSensor.h"}, "upward or sideways"},
        {{"sensorwindow/BusScan.h", 1, "radio/RouteTable.h"}, "upward or sideways"},
        {{"sessions/UploadSession.cpp", 1, "datafiles/ExportTable.h"}, "upward or sideways"},
        {{"sensor/CSensor.cpp", 1, "sensor/ui/StandardDialog.h"}, "core reaches the ui library"},
        {{"link/Modbus.cpp", 1, "platform/widgets/Named.h"}, "core reaches the ui library"},
        {{"graph/frmGraph.cpp", 1, "shell/Main.h"}, "the main window outside the shell"},
        {{"settings/ui/SettingsService.cpp", 1, "sensorwindow/frmSensor.h"}, "another subsystem's window"},
        {{"graph/frmGraph.cpp", 1, "shell/frmPassword.h"}, "a floor's window outside its folder"},
        {{"sessions/frmSession.cpp", 1, "link/frmLog.h"}, "a floor's window outside its folder"},
        {{"radio/frmRFConfig.cpp", 1, "shell/frmAbout.h"}, "a floor's window outside its folder"},
        {{"sensorwindow/frmSensor.cpp", 1, "sensor/frmUnits.h"}, "a floor's window outside its folder"},
        {{"tools/sim/Simulator.cpp", 1, "sensor/CSensor.h"}, "a tool reaches the program"},
        {{"tools/sim/Flash.cpp", 1, "link/Modbus.h"}, "a tool reaches the program"},
        {{"tools/sim/PtyPort.cpp", 1, "platform/widgets/Named.h"}, "a tool reaches the program"},
        {{"tools/sim/Demo.cpp", 1, "sessions/SessionStart.h"}, "a tool reaches the program"},
        {{"tools/samplefirmware/main.cpp", 1, "settings/FirmwareImage.h"}, "a tool reaches the program"},
        {{"calibration/ui/CalOverride.cpp", 1, "shell/frmPassword.h"}, nullptr},
        {{"sensorwindow/frmSensorScan.cpp", 1, "link/frmLog.h"}, nullptr},
        {{"shell/MainCommands.cpp", 1, "link/frmStatistics.h"}, nullptr},
        {{"link/frmStatistics.cpp", 1, "link/frmLog.h"}, nullptr},
        {{"tools/sim/ModelInstrument.cpp", 1, "sensor/RegisterMap.h"}, nullptr},
        {{"tools/sim/SimLine.h", 1, "platform/SerialLine.h"}, nullptr},
        {{"tools/sim/Simulator.h", 1, "link/FunctionCodes.h"}, nullptr},
        {{"sessions/frmSession.cpp", 1, "sensorwindow/SensorTree.h"}, nullptr},
        {{"calibration/frmFieldCal.cpp", 1, "shell/Services.h"}, nullptr},
        {{"radio/frmKOROTimeouts.h", 1, "shell/frmSettingsDialog.h"}, nullptr},
        {{"sensorwindow/frmAddress.cpp", 1, "sensorwindow/frmSensor.h"}, nullptr},
        {{"shell/MainCommands.cpp", 1, "sensor/frmUnits.h"}, nullptr},
        {{"app/main.cpp", 1, "shell/Main.h"}, nullptr},
        {{"app/main.cpp", 1, "sensorwindow/frmSensor.h"}, nullptr},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> broken = rulesBroken(c.include);
        if (!c.rule) {
            EXPECT_TRUE(broken.empty()) << where(c.include);
            continue;
        }
        const bool named = std::any_of(broken.begin(), broken.end(),
                                       [&](const std::string& line) { return line.rfind(c.rule, 0) == 0; });
        EXPECT_TRUE(named) << where(c.include) << " is not refused as " << c.rule;
    }

    // An allowance is reported once the last include that used it is gone, and only then.
    const std::vector<Include> includes = includesInTheTree();
    EXPECT_TRUE(unusedAllowances(includes).empty());
    for (const auto& [gone, line] : {
             std::pair<std::string, std::string>{"shell/frmPassword.h",
                                                 "unused floor-window allowance: calibration -> shell/frmPassword.h"},
             {"sensorwindow/SensorTree.h", "unused sideways allowance: sessions -> sensorwindow/SensorTree.h"},
             {"link/RadioHost.h", "unused tool allowance: tools -> link/RadioHost.h"},
         }) {
        std::vector<Include> fewer;
        std::copy_if(includes.begin(), includes.end(), std::back_inserter(fewer), [&](const Include& include) {
            return include.target != gone || folderOf(include.file) == folderOf(gone) || folderOf(include.file) == "app";
        });
        const std::vector<std::string> unused = unusedAllowances(fewer);
        EXPECT_EQ(unused, std::vector<std::string>{line}) << "without the includes of " << gone;
    }
}
