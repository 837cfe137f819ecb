#pragma once

#include <QList>
#include <QObject>

#include <initializer_list>

class QSocketNotifier;

namespace tuxelan {

// Turns the signals that ask a program to end (SIGTERM at logout or shutdown,
// SIGINT from Ctrl+C in a terminal, SIGHUP when the terminal goes) into a Qt
// signal on the user-interface thread. The handler only writes the signal's
// number into a pipe; the event loop reads it and emits received(), so the
// program cleans up in its ordinary code, not inside a signal handler.
//
// One instance at a time; while it lives the signals no longer end the process
// by themselves. Destroying it restores the handlers that were there before.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~QuitSignals() override;

    // Whether the handlers are in place (a pipe could be made).
    bool isActive() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
    QList<int> m_signals;
};

} // namespace tuxelan
