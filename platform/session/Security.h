#pragma once

#include <QString>

#include <cstdint>

namespace tavrin {

inline constexpr std::uint32_t DOMAIN_ALIAS_RID_ADMINS = 544;
inline constexpr std::uint32_t DOMAIN_ALIAS_RID_GUESTS = 546;

// Administrators: effective uid 0. Guests: a guest desktop session. Other groups: false.
bool IsBuiltinGroupMember(std::uint32_t rid);

// A LightDM guest session: confined by its AppArmor profile, or a "guest-" account with a system
// uid and a home under /tmp.
bool IsGuestSession(const QString& apparmorLabel, const QString& userName, std::uint32_t uid,
                    const QString& home);

} // namespace tavrin
