// What the user is told about the settings. Problems with single values are gathered into
// one message box per start. A problem with the settings file itself is told once; while it
// lasts, every save it stops says so in the status bar instead of opening another box.
#pragma once

#include <QString>
#include <functional>

namespace koldan {

class SettingsReport {
public:
    using StatusSink = std::function<void(const QString& text)>;

    // The window takes the report up at start (what was told before is forgotten) and lets
    // it go when it is destroyed.
    static void Attach(const void* owner, StatusSink statusBar);
    static void Detach(const void* owner);

    // While one lasts, what would be a box each is gathered; the outermost shows everything
    // gathered in one box when it ends.
    class Gathering {
    public:
        Gathering();
        ~Gathering();
        Gathering(const Gathering&) = delete;
        Gathering& operator=(const Gathering&) = delete;
    };

    // A box reading "Error: " and the text, or one more line of the gathered box.
    static void Tell(const QString& text);

    // For a problem of the file itself, named by its cause: true when the user has not been
    // told of that cause yet (the caller tells it now). False when he has; then statusText,
    // when given, is put into the status bar.
    static bool FirstTimeOf(const QString& cause, const QString& statusText = {});

    // The file was written: a problem met from now on is told anew.
    static void FileWorks();
};

} // namespace koldan
