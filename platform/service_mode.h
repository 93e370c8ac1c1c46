#pragma once
// The customer-service mode: one program-wide flag and a notification of its changes, so that a
// window follows the mode from its creation on, whenever it was opened.
#include <QObject>

#include <atomic>
#include <functional>

// 1 while the customer-service mode is on; 0 at the end of start-up.
extern std::atomic<int> service_mode;

// Sets the flag and tells every follower (window thread).
void set_service_mode(int on);

// Calls `follower` with the mode as it stands now and again at every change, while `context`
// exists (window thread).
void follow_service_mode(QObject* context, std::function<void(bool on)> follower);

// The object whose signal carries the changes.
class ServiceModeNotifier : public QObject
{
    Q_OBJECT
public:
    static ServiceModeNotifier& instance();

Q_SIGNALS:
    void changed(bool on);
};
