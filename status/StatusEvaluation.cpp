/*
 * Judges one status answer: the state code's table entry, then each sensor's classification, which
 * also queues that sensor's status bar messages and feeds the panel decision.
 */
#include "status/StatusEvaluation.h"

#include "status/SensorClassification.h"
#include "status/StateCodes.h"

namespace koldan {

StatusEvaluation EvaluateStatusAnswer(int systemState, SensorRecords& sensors, bool useCelsius)
{
    StatusEvaluation evaluation;
    std::optional<StateCodeInfo> info = LookupStateCode(systemState);
    // A code missing from the table is looked up again as kUnknownCodeShownAs, and that code is
    // also the one stored in stateCode.
    if (!info) {
        systemState = kUnknownCodeShownAs;
        info = LookupStateCode(kUnknownCodeShownAs);
    }
    evaluation.stateCode = systemState;
    if (!info->message.isEmpty())
        evaluation.messages << info->message;

    std::array<SensorInput, 5> inputs;
    for (int i = 0; i < 5; ++i) {
        SensorRecord& sensor = sensors[i];
        ClassifySensor(sensor, useCelsius);
        if (sensor.state == SensorAlarm)
            evaluation.messages << QStringLiteral("TEMPERATURE CRITICAL - SHUTTING DOWN");
        else if (sensor.state == SensorWarning)
            evaluation.messages << QStringLiteral("Temperature warning on ") + sensor.name;
        inputs[i] = {sensor.state, sensor.name == QLatin1String("N/A")};
    }
    evaluation.panel = DecidePanel({info->panelText, info->level}, inputs);
    // A fault code (80 and up) runs the warning action even when the panel shows no warning. A
    // Critical panel from a lower code does not set it here.
    evaluation.runWarningAction =
        systemState >= kFirstFaultCode || evaluation.panel.level == StatusLevel::Warning;
    return evaluation;
}

} // namespace koldan
