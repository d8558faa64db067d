/*
 * Maps a state code from the unit to its short state text, a longer message and a level; any code
 * not listed gives nothing.
 */
#include "status/StateCodes.h"

namespace koldan {

std::optional<StateCodeInfo> LookupStateCode(int code)
{
    constexpr StatusLevel green = StatusLevel::Normal;
    constexpr StatusLevel orange = StatusLevel::Warning;
    constexpr StatusLevel red = StatusLevel::Critical;
    switch (code) {
    case 0:
        // Codes 0, 2 and 5 to 7 are Normal, with a message equal to the short text.
        return StateCodeInfo{"POWER UP", "POWER UP", green};
    case 1:
    // Codes 1, 3 and 4 share one entry with an empty message, so ConditionBody adds no line for
    // them.
    case 3:
    case 4:
        return StateCodeInfo{"Normal", {}, green};
    case 2:
        return StateCodeInfo{"BOOT DELAY", "BOOT DELAY", green};
    case 5:
        return StateCodeInfo{"POWER DOWN", "POWER DOWN", green};
    case 6:
        return StateCodeInfo{"IDLE", "IDLE", green};
    case 7:
        return StateCodeInfo{"REST", "REST", green};
    // From 80 on, every level is Warning or Critical, so LevelOfStateText reports at least Warning
    // for these codes.
    case 80:
        return StateCodeInfo{
            "TO SLOW", "TO SLOW - The cooling didnt reach appropiate temperature in time", red};
    case 81:
        return StateCodeInfo{"RESTART DELAY", "RESTART DELAY - Compressor must rest", orange};
    case 82:
        return StateCodeInfo{"FAN FAILED",
                             "FAN FAILED - One or both of the fans isn't working properly", orange};
    case 83:
        return StateCodeInfo{"SENSOR FAILED", "SENSOR FAILED", red};
    case 84:
        return StateCodeInfo{
            "CRITICAL TEMPERATURE",
            "CRITICAL TEMPERATURE -  System is critical in controlling the temperature", orange};
    case 85:
        return StateCodeInfo{"TEMPERATURE FAILURE",
                             "TEMPERATURE FAILURE - System could not control the temperature", red};
    case 86:
        return StateCodeInfo{"STOP FAILURE",
                             "STOP FAILURE - Unsuccesfull attempt to stop the system", red};
    case 87:
        return StateCodeInfo{"SWITCH ERROR",
                             "SWITCH ERROR - The compressor's thermal switch did go open", red};
    // Unlisted codes, such as 8 to 79, give nothing, and LevelOfStateText then starts from Normal.
    default:
        return std::nullopt;
    }
}

} // namespace koldan
