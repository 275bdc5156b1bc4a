/*
 * Maps two built-in group identifiers to facts about the current process: its effective user for
 * administrators, its session for guests. IsBuiltinGroupMember gathers the AppArmor label and the
 * account data, and IsGuestSession decides from those values alone.
 */
#include "platform/session/Security.h"

#include <QFile>

#include <pwd.h>
#include <unistd.h>

namespace tavrin {

bool IsGuestSession(const QString& apparmorLabel, const QString& userName, std::uint32_t uid,
                    const QString& home) {
    if (apparmorLabel.startsWith(QLatin1String("lightdm-guest-session")))
        return true;
    // The slash in "/tmp/" keeps out a home such as /tmpfiles.
    return userName.startsWith(QLatin1String("guest-")) && uid < 1000 && uid != 0 &&
           (home == QLatin1String("/tmp") || home.startsWith(QLatin1String("/tmp/")));
}

bool IsBuiltinGroupMember(std::uint32_t rid) {
    if (rid == DOMAIN_ALIAS_RID_ADMINS)
        return ::geteuid() == 0;
    if (rid != DOMAIN_ALIAS_RID_GUESTS)
        return false;
    QString label;
    QFile attr(QStringLiteral("/proc/self/attr/current"));
    if (attr.open(QIODevice::ReadOnly))
        label = QString::fromUtf8(attr.read(256)).trimmed();
    const uid_t uid = ::getuid();
    const passwd* pw = ::getpwuid(uid);
    // Without an account entry only the label can decide: an empty name fails the "guest-" test.
    if (!pw)
        return IsGuestSession(label, QString(), uid, QString());
    return IsGuestSession(label, QString::fromLocal8Bit(pw->pw_name), uid,
                          QString::fromLocal8Bit(pw->pw_dir));
}

} // namespace tavrin
