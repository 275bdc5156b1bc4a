/*
 * Publishes progress as a D-Bus signal on the session bus. CreateTaskbarList checks the connection
 * once and hands out the sender; each SetProgressValue then sends the fraction and the visible
 * flag together, keeping no progress between calls and awaiting no reply.
 */
#include "platform/session/TaskbarProgress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace tavrin {

namespace {

constexpr char AppUri[] = "application://tavrin.desktop";

class TLauncherEntry final : public ITaskbarList {
public:
    explicit TLauncherEntry(QDBusConnection bus) : Bus_(std::move(bus)) {}

    void SetProgressValue(long long completed, long long total) override {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/com/canonical/unity/launcherentry/tavrin"),
            QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
        QVariantMap properties;
        // Dividing as doubles keeps the fraction: 1 of 4 gives 0.25, not 0. A total of zero or
        // less gives 0.0.
        properties.insert(QStringLiteral("progress"),
                          total > 0 ? static_cast<double>(completed) / static_cast<double>(total) : 0.0);
        properties.insert(QStringLiteral("progress-visible"), true);
        signal << QString::fromLatin1(AppUri) << properties;
        Bus_.send(signal);
    }

private:
    QDBusConnection Bus_;
};

} // namespace

std::unique_ptr<ITaskbarList> CreateTaskbarList() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    return std::make_unique<TLauncherEntry>(bus);
}

} // namespace tavrin
