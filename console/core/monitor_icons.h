#pragma once
// The monitor list's pictures: the type images by icon resource (140 web page,
// 142 SMTP, 144 POP3, 146 any other type; one more for started) and the error mark.

#include <QIcon>
#include <QList>

namespace ospreon::console {

inline constexpr int kFirstTypeIcon = 140; // image index = icon id - 140
inline constexpr int kWebIcon = 140;
inline constexpr int kSmtpIcon = 142;
inline constexpr int kPop3Icon = 144;
inline constexpr int kOtherIcon = 146;

// Images 0..7 for icons 140..147.
QList<QIcon> TypeIcons();
// The error mark (state image 1).
QList<QIcon> StateIcons();

} // namespace ospreon::console
