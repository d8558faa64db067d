/*
 * Builds the page's groups in one grid and ties them to the session and its SettingsModel. User
 * choices on the boot temperature list and the unit buttons go into the model. The model's changed
 * signal writes the values back into the controls, so both directions meet in the model. Operation
 * hours arrive through the session's own signal. Handlers that may finish after the page is gone
 * hold a QPointer to it. The heater group is handed to a HeaterReduction that the page owns.
 */
#include "app/MiscPage.h"

#include "app/BootTemperatureComboBox.h"
#include "app/ClearLogQuestion.h"
#include "app/ControlFactory.h"
#include "app/HeaterReduction.h"
#include "app/Panels.h"
#include "logs/LogFile.h"
#include "platform/Guard.h"
#include "session/SettingsModel.h"
#include "session/UnitSession.h"
#include "status/Conversions.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace koldan {

MiscPage::MiscPage(UnitSession& session, QWidget* parent) : QWidget(parent), session_(session)
{
    setObjectName("MiscPage");
    SettingsModel& settings = session_.Settings();
    auto* grid = new QGridLayout(this);

    auto* totalBox = Named<QGroupBox>("TotalGroupBox", "Total");
    auto* total = new QHBoxLayout(totalBox);
    // "-1" stays in the panel until the session first reports the hours; paintNow puts each new
    // value on screen at once.
    hours_ = MakePanel("-1", totalBox, "OperHours", 90);
    total->addWidget(Label("TotalHourlabel", "Operation hours"));
    total->addWidget(hours_);
    connect(&session_, &UnitSession::operationHoursChanged, this,
            [this](int hours) { ShowText(hours_, QString::number(hours), true); });

    auto* bootBox = Named<QGroupBox>("BootGroupBox", "Boot Control");
    auto* boot = new QHBoxLayout(bootBox);
    bootTemperature_ = Named<BootTemperatureComboBox>("BootTempComboBox");
    // Entry index i holds minus i degrees Celsius, so the stored BootIndex maps straight to a
    // temperature: index 5 is "-5".
    for (int degrees = 0; degrees < kBootTemperatures; ++degrees)
        bootTemperature_->addItem(QString::number(-degrees));
    bootTemperature_->setCurrentIndex(settings.BootIndex());
    // The items always stay in Celsius; only the displayed text is converted, so "-5" is shown as
    // CtoF(-5) while Fahrenheit is chosen.
    bootTemperature_->SetDisplayText([&settings](const QString& celsius) {
        return settings.UseCelsius() ? celsius : QString::number(CtoF(celsius.toInt()));
    });
    boot->addWidget(Label("BootControlLabel", "Boot temperature"));
    boot->addWidget(bootTemperature_);
    // activated fires only on user choices, not on setCurrentIndex, so writing the index back from
    // the changed handler does not call SetBootIndex again.
    connect(bootTemperature_, &QComboBox::activated, this,
            [&settings](int index) { settings.SetBootIndex(index); });

    auto* formatBox = Named<QGroupBox>("TempFormatGroupBox", "Temperature Format");
    auto* format = new QHBoxLayout(formatBox);
    celsius_ = Named<QRadioButton>("CelsiusRadioButton", "Celsius");
    fahrenheit_ = Named<QRadioButton>("FahrenheitRadioButton", "Fahrenheit");
    // The constructor does not read UseCelsius; the buttons follow the model only once it reports
    // a TemperatureUnit change.
    celsius_->setChecked(true);
    format->addWidget(celsius_);
    format->addWidget(fahrenheit_);
    // clicked fires only on user clicks, so the setChecked calls in ShowUnit do not write back
    // into the model. Both buttons share one handler that reads celsius_.
    for (QRadioButton* button : {celsius_, fahrenheit_})
        connect(button, &QRadioButton::clicked, this,
                [this, &settings] { settings.SetUseCelsius(celsius_->isChecked()); });

    // Fields other than these two are ignored here.
    connect(&settings, &SettingsModel::changed, this, [this, &settings](SettingsField field) {
        if (field == SettingsField::BootTemperature)
            bootTemperature_->setCurrentIndex(settings.BootIndex());
        else if (field == SettingsField::TemperatureUnit)
            ShowUnit();
    });

    // The log groups take row 0, and the remaining groups fill rows 1 and 2. The stretch on row 3
    // keeps every group at the top.
    BuildLogs(grid);
    grid->addWidget(totalBox, 1, 0);
    grid->addWidget(bootBox, 1, 1);
    grid->addWidget(formatBox, 2, 0);
    grid->addWidget(BuildHeater(), 2, 1);
    grid->setRowStretch(3, 1);
}

MiscPage::~MiscPage() = default;

void MiscPage::BuildLogs(QGridLayout* grid)
{
    auto* operationBox = Named<QGroupBox>("OperationGroupBox", "Operation Log");
    auto* operation = new QHBoxLayout(operationBox);
    auto* view = Named<QPushButton>("ViewLogButton", "&View");
    auto* clear = Named<QPushButton>("ClearLogButton", "&Clear");
    operation->addWidget(view);
    operation->addWidget(clear);
    auto* errorBox = Named<QGroupBox>("ErrorGroupBox", "Error Log");
    auto* error = new QHBoxLayout(errorBox);
    auto* errorView = Named<QPushButton>("ErrorViewButton", "V&iew");
    auto* report = Named<QPushButton>("SendButton", "Report");
    error->addWidget(errorView);
    error->addWidget(report);
    grid->addWidget(operationBox, 0, 0);
    grid->addWidget(errorBox, 0, 1);

    // Each button does nothing while its log does not exist.
    connect(view, &QPushButton::clicked, this,
            [this] { Guarded([this] { ViewLog(session_.OperationLog()); }); });
    connect(errorView, &QPushButton::clicked, this,
            [this] { Guarded([this] { ViewLog(session_.ErrorLog()); }); });
    connect(clear, &QPushButton::clicked, this,
            [this] { Guarded([this] { ClearOperationLog(); }); });
    connect(report, &QPushButton::clicked, this,
            [this] { Guarded([this] { session_.SendErrorReport(); }); });
}

QWidget* MiscPage::BuildHeater()
{
    // Built complete but never shown or enabled in this program.
    auto* box = Named<QGroupBox>("HeaterGroupBox", "Heater Control");
    auto* heater = new QGridLayout(box);
    auto* effect = Label("EffectLabel", "Effect");
    auto* remaining = Label("HeaterReduceLabel", "Remaning time heating is reduced");
    remaining->setEnabled(false);
    auto* slider = Named<QSlider>("HeatingSlider", Qt::Horizontal);
    slider->setRange(0, 10);
    slider->setValue(10);
    auto* minutes = MakePanel("0 Min", box, "HeatingTimerPanel", 70);
    heater->addWidget(effect, 0, 0);
    heater->addWidget(Label("ZeroEffectLabel", "0%"), 1, 0);
    heater->addWidget(slider, 1, 1);
    heater->addWidget(Label("Effect100Label", "100%"), 1, 2);
    heater->addWidget(remaining, 2, 0, 1, 2);
    heater->addWidget(minutes, 2, 2);
    box->setEnabled(false);
    box->hide();
    // The reduction logic is given the slider, labels and panel together with the session's
    // heater, even though the group stays hidden.
    heater_ = std::make_unique<HeaterReduction>(HeaterControls{slider, effect, remaining, minutes},
                                                session_.Heater(), this);
    return box;
}

void MiscPage::ViewLog(const LogFile* log)
{
    if (!log)
        return;
    // Only the file name, without its directory, goes into the status message.
    const QString name = QFileInfo(log->FileName()).fileName();
    // The viewer may fail after the window has gone: then there is nobody to tell.
    log->ViewLog(this, [page = QPointer<MiscPage>(this), name](const QString& why) {
        if (!page)
            return;
        // With no status queue, the failure is dropped silently.
        if (StatusMessages* queue = page->session_.StatusQueue())
            queue->Append("No viewer could be started for " + name + ": " + why);
    });
}

void MiscPage::ClearOperationLog()
{
    // Without an operation log, no question is asked.
    if (!session_.OperationLog())
        return;
    // The answer may come after the window has closed: the session then has no log to clear.
    AskClearOperationLog(this, [page = QPointer<MiscPage>(this)](bool ok) {
        if (ok && page)
            page->session_.ClearOperationLog();
    });
}

void MiscPage::ShowUnit()
{
    const bool celsius = session_.Settings().UseCelsius();
    celsius_->setChecked(celsius);
    fahrenheit_->setChecked(!celsius);
    // The items do not change; the repaint makes the display-text callback convert them to the new
    // unit.
    bootTemperature_->update();
}

} // namespace koldan
