#include "service_mode.h"

std::atomic<int> service_mode{0};

ServiceModeNotifier& ServiceModeNotifier::instance()
{
    static ServiceModeNotifier notifier;
    return notifier;
}

void set_service_mode(int on)
{
    service_mode.store(on ? 1 : 0);
    Q_EMIT ServiceModeNotifier::instance().changed(on != 0);
}

void follow_service_mode(QObject* context, std::function<void(bool on)> follower)
{
    if (!context || !follower)
        return;
    follower(service_mode.load() == 1);
    QObject::connect(&ServiceModeNotifier::instance(), &ServiceModeNotifier::changed, context,
                     [follower = std::move(follower)](bool on) { follower(on); });
}
