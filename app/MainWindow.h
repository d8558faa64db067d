// The main window: the pages in their tabs, the status bar and the tray, over the unit's
// session. It shows what the session says and hands it what the user does.
#pragma once

#include "session/UnitSession.h"

#include <QMainWindow>
#include <memory>

class QAction;
class QMenu;
class QStatusBar;
class QTabWidget;

namespace koldan {

class HelpWindow;
class TrayIcon;
class WindowPrompts;

inline constexpr const char* kAppCaption = "Koldan Control Centre 1.24";

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window and starts the session; when the unit cannot be reached,
    // TerminationRequested() is true and the window must not be shown.
    explicit MainWindow(std::unique_ptr<ControllerTransport> transport,
                        StartOrigin origin = StartOrigin::User, QWidget* parent = nullptr);
    ~MainWindow() override;

    UnitSession& Session() { return *session_; }
    const UnitSession& Session() const { return *session_; }
    bool TerminationRequested() const { return session_->TerminationRequested(); }
    // The window counts as visible from its first showing on, also while it sits in the tray.
    bool WindowCountsVisible() const { return everShown_; }
    // Ends the session: the unit gets what it is owed and its goodbye frames.
    void EndSession();
    void RestoreFromTray();
    // Instead of show(): the window starts in the tray, as if shown and minimised at once.
    void StartInTray();
    void ShowHelpTopic(int tabIndex);
    HelpWindow* Help() const { return help_; }
    TrayIcon& Tray() const { return *tray_; }

signals:
    // The window came out of the tray (true) or went into it (false).
    void shownChanged(bool shown);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPages();
    void BuildTray();
    void FollowSession();
    void OnTrayActivated(int reason);
    void OnWaitingForUnit(bool waiting, const QString& text);
    void OnAboutRequested();

    std::unique_ptr<WindowPrompts> prompts_;
    std::unique_ptr<UnitSession> session_;
    QTabWidget* tabs_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    TrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    HelpWindow* help_ = nullptr;
    bool everShown_ = false;
    bool closed_ = false;
};

} // namespace koldan
