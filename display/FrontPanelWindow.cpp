#include "display/FrontPanelWindow.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

namespace koldan {

QString DisplayGlyphs(const QByteArray& bytes)
{
    QString text;
    for (char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        text += (code == 0xB2 || code == 0xDF) ? QChar(0xB0) : QChar(code);
    }
    return text;
}

FrontPanelWindow::FrontPanelWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), line1_(new QLabel(this)), line2_(new QLabel(this))
{
    setObjectName("FrontPanelWindow");
    setWindowTitle("Simulated unit - front panel");
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(font.pointSize() + 6);
    auto* layout = new QVBoxLayout(this);
    for (QLabel* line : {line1_, line2_}) {
        line->setFont(font);
        line->setTextFormat(Qt::PlainText);
        line->setStyleSheet("QLabel { background: #1b3d1b; color: #a8ff60; padding: 2px 6px; }");
        layout->addWidget(line);
    }
    ShowLines(QByteArray(16, ' '), QByteArray(16, ' '));
    setFixedSize(sizeHint());
}

void FrontPanelWindow::ShowLines(const QByteArray& line1, const QByteArray& line2)
{
    for (auto [label, bytes] : {std::pair{line1_, &line1}, std::pair{line2_, &line2}}) {
        const QString text = DisplayGlyphs(*bytes);
        if (label->text() != text)
            label->setText(text);
    }
}

void FrontPanelWindow::AddControls(QWidget* controls)
{
    layout()->addWidget(controls);
    setFixedSize(sizeHint());
}

QString FrontPanelWindow::Line1() const
{
    return line1_->text();
}

QString FrontPanelWindow::Line2() const
{
    return line2_->text();
}

} // namespace koldan
