// The include rules of the source tree, read from the #include lines under src/:
// - the floors: platform includes only itself, link only platform, sensor only those two, the
//   shell only those three; a subsystem (every other folder but app) includes the floors, itself
//   and, sideways, only what the table below allows;
// - a file of quorvex_core (no frm*, Main*, ui/ or platform/widgets/ in its path) includes no file
//   of quorvex_ui, which links the widgets;
// - the main window (shell/Main*.h) is known only to the shell and app: every other window goes
//   through the shell's services;
// - a subsystem's windows (frm*.h) are included only in their own folder and in app; the others
//   reach them through the services.

#include "TestPaths.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
    std::string file;    // the including file, relative to src/ ("sessions/frmSession.cpp")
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

std::vector<Include> includesUnderSrc()
{
    static const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
    const fs::path src = fs::path(testpaths::SourceDir().toStdString()) / "src";
    std::vector<Include> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        const std::string file = entry.path().lexically_relative(src).generic_string();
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
    return found;
}

std::string where(const Include& include) { return include.file + ":" + std::to_string(include.line) + " includes " + include.target; }

const std::vector<std::string> kFloors = {"platform", "link", "sensor", "shell"};

// The sideways arrows between subsystems: the session windows find the instruments in the
// Sensor window's tree, and the upload names its export copy as the data files' export does.
const std::map<std::string, std::set<std::string>> kSideways = {
    {"sessions", {"sensorwindow/SensorTree.h", "datafiles/ExportPaths.h"}},
};

bool allowed(const Include& include)
{
    const std::string from = folderOf(include.file);
    const std::string to = folderOf(include.target);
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
    if (!allowed(include))
        broken.push_back("upward or sideways: " + where(include));
    if (from != "app" && !isUiFile(include.file) && isUiFile(include.target))
        broken.push_back("core reaches the ui library: " + where(include));
    if (to == "shell" && baseName(include.target).rfind("Main", 0) == 0 && from != "shell" && from != "app")
        broken.push_back("the main window outside the shell: " + where(include));
    const bool subsystem = std::find(kFloors.begin(), kFloors.end(), to) == kFloors.end();
    if (subsystem && isWindowHeader(include.target) && from != to && from != "app")
        broken.push_back("another subsystem's window: " + where(include));
    return broken;
}

}  // namespace

TEST(IncludeRules, TheSourceTreeKeepsItsWalls)
{
    const std::vector<Include> includes = includesUnderSrc();
    // The scan reads the tree itself: an empty result would pass every rule.
    ASSERT_GT(includes.size(), 100u);
    std::string report;
    for (const Include& include : includes)
        for (const std::string& line : rulesBroken(include))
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
}
