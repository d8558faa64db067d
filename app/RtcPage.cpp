/*
 * Builds the clock and weekday schedule page. It has a clock button and seven day rows, each a
 * check box paired with a time list. Each day's toggled signal drives the enabled state of its own
 * list. The whole page is disabled before it is returned, so none of it can be used.
 */
#include "app/RtcPage.h"

#include "app/ControlFactory.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>

namespace koldan {

QWidget* BuildRtcPage()
{
    // The unit's clock and weekday start-up schedule: present, but disabled for the run.
    // Choosing a day makes its time list usable.
    auto* page = Named<QWidget>("RtcPage");
    auto* layout = new QGridLayout(page);
    layout->addWidget(Label("RtcClockLabel", "Unit clock"), 0, 0);
    layout->addWidget(Named<QPushButton>("RtcSetClockButton", "Set to this computer's time"), 0, 1);
    QStringList times;
    // Half-hour steps give 48 entries from "00:00" to "23:30"; for example, 90 minutes becomes
    // "01:30".
    for (int minutes = 0; minutes < 24 * 60; minutes += 30)
        times << QStringLiteral("%1:%2")
                     .arg(minutes / 60, 2, 10, QChar('0'))
                     .arg(minutes % 60, 2, 10, QChar('0'));
    const QStringList days{"Monday", "Tuesday",  "Wednesday", "Thursday",
                           "Friday", "Saturday", "Sunday"};
    for (int i = 0; i < days.size(); ++i) {
        // The object names are 1-based, so Monday is RtcDay1 with RtcTime1.
        auto* day = Named<QCheckBox>("RtcDay" + QString::number(i + 1), days[i]);
        auto* time = Choice("RtcTime" + QString::number(i + 1), times, 16);
        time->setEnabled(false);
        QObject::connect(day, &QCheckBox::toggled, time, &QWidget::setEnabled);
        layout->addWidget(day, i + 1, 0);
        layout->addWidget(time, i + 1, 1);
    }
    page->setEnabled(false);
    return page;
}

} // namespace koldan
