/*
 * Keeps the switch schedule and radio settings in an instrument's register image: setSchedule()
 * frames the entries between two tags, and schedule() needs both tags to find them again.
 */
#include "SwitchController.h"

namespace sim::SwitchController {

void layout(Instrument& inst)
{
    setSchedule(inst, {});
    inst.setReg(RoleRegister, inst.address() == 1 ? 0 : 1);
    inst.setReg(HopTimeRegister, DefaultHopTime);
}

void setSchedule(Instrument& inst, const std::vector<std::uint16_t>& entries)
{
    std::vector<std::uint16_t> words{HeaderTag};
    words.insert(words.end(), entries.begin(), entries.end());
    words.push_back(EndTag);
    // 1440 entries plus two tags just fill the 1442 words; with 1441 the cut removes the end tag.
    if (static_cast<int>(words.size()) > ScheduleWords)
        words.resize(ScheduleWords);
    inst.setRegs(ScheduleStart, words);
}

std::vector<std::uint16_t> schedule(const Instrument& inst)
{
    if (inst.reg(ScheduleStart) != HeaderTag)
        return {};
    std::vector<std::uint16_t> out;
    for (int i = 1; i < ScheduleWords; ++i) {
        const std::uint16_t w = inst.reg(ScheduleStart + i);
        if (w == EndTag)
            return out;
        out.push_back(w);
    }
    return {};
}

}  // namespace sim::SwitchController
