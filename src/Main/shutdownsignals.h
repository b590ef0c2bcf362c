// SIGTERM and SIGINT ask the program to close the way the window's Close
// button does, so the settings are saved: the handler only writes a byte to
// a pipe (async-signal-safe); a socket notifier on the GUI thread reads it
// and calls the close callback there.
//
// Threading: Install and the callback on the GUI thread.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

class CShutdownSignals : public QObject {
public:
    explicit CShutdownSignals(QObject* parent = nullptr);
    ~CShutdownSignals() override;

    // Installs the handlers; false when the pipe cannot be made.
    bool Install(std::function<void()> onSignal);

private:
    void OnReadable();

    QSocketNotifier* m_notifier = nullptr;
    std::function<void()> m_onSignal;
};
